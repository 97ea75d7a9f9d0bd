// Rewrites of the data files: through symbolic links, which must stay
// links, and in a directory that takes no new file.
#include "platform/files/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/file_lock.h"
#include "testing/other_user.h"
#include "testing/scratch_dir.h"

namespace zarn {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kEveryoneWrites = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                      fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;

class RewriteTest : public ::testing::Test {
 protected:
  // Open to the unprivileged user the read-only checks run as.
  void SetUp() override { fs::permissions(dir_, fs::perms::all); }
  std::string path(const std::string& name) const { return scratch_.path(name); }
  void put(const std::string& name, const std::string& bytes, fs::perms perms = fs::perms::unknown) const {
    scratch_.put(name, bytes);
    if (perms != fs::perms::unknown) fs::permissions(path(name), perms);
  }
  std::string get(const std::string& name) const { return scratch_.get(name); }
  bool is_link(const std::string& name) const { return fs::is_symlink(fs::symlink_status(path(name))); }
  /// Names in the directory `sub` ("" for the top) that look like temporaries.
  std::vector<std::string> temporaries(const std::string& sub = "") const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_ / sub)) {
      if (e.path().filename().string().find(".tmp") != std::string::npos) out.push_back(e.path().string());
    }
    return out;
  }

  testing::ScratchDir scratch_;
  const fs::path& dir_ = scratch_.dir();
};

// A bulletin linked into the BBS's text folder kept the old bulletin once
// the first rewrite had turned the link into a plain file.
TEST_F(RewriteTest, ALinkStaysAndWhereItLeadsGetsTheBytes) {
  struct Case {
    const char* name;
    const char* link_text;  // what the link "ZARN.ANS" holds
    const char* target;     // the file that must get the bytes
  };
  const Case cases[] = {
      {"relative, same folder", "real.ans", "real.ans"},
      {"relative, another folder", "text/real.ans", "text/real.ans"},
      {"through a second link", "hop", "text/real.ans"},
      {"to a file not there yet", "text/new.ans", "text/new.ans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(dir_ / "text");
    put("real.ans", "old\r\n");
    put("text/real.ans", "old\r\n");
    fs::create_symlink("text/real.ans", path("hop"));
    fs::create_symlink(c.link_text, path("ZARN.ANS"));
    ASSERT_TRUE(write_file_atomic(path("ZARN.ANS"), "new bulletin\r\n"));
    EXPECT_TRUE(is_link("ZARN.ANS"));
    EXPECT_EQ(fs::read_symlink(path("ZARN.ANS")).string(), c.link_text);
    EXPECT_EQ(get(c.target), "new bulletin\r\n");
    EXPECT_TRUE(temporaries().empty());
    EXPECT_TRUE(temporaries("text").empty());
    fs::remove(path("ZARN.ANS"));
    fs::remove(path("hop"));
    fs::remove_all(dir_ / "text");
  }
  // An absolute link, into a folder elsewhere.
  fs::create_directories(dir_ / "bbs");
  put("bbs/ZARN.ANS", "old\r\n");
  fs::create_symlink(path("bbs/ZARN.ANS"), path("ZARN.ANS"));
  ASSERT_TRUE(write_file_atomic(path("ZARN.ANS"), "abs\r\n"));
  EXPECT_TRUE(is_link("ZARN.ANS"));
  EXPECT_EQ(get("bbs/ZARN.ANS"), "abs\r\n");
}

// A bulletin the sysop sends to a pipe (or to /dev/null) through a link:
// a rename would have put a plain file in the device's place.
TEST_F(RewriteTest, WhatIsNoRegularFileTakesTheBytesAsAStream) {
  ASSERT_EQ(::mkfifo(path("feed").c_str(), 0600), 0);
  fs::create_symlink("feed", path("ZARN.ANS"));
  int reader = ::open(path("feed").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(write_file_atomic(path("ZARN.ANS"), "to the pipe\r\n"));
  char buf[64] = {};
  EXPECT_EQ(::read(reader, buf, sizeof buf), 13);
  EXPECT_EQ(std::string(buf), "to the pipe\r\n");
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(path("feed")));
  EXPECT_TRUE(is_link("ZARN.ANS"));
  // Nobody reads the pipe now: the write fails at once instead of waiting.
  EXPECT_FALSE(write_file_atomic(path("ZARN.ANS"), "x"));
  EXPECT_TRUE(fs::is_fifo(path("feed")));
  EXPECT_TRUE(temporaries().empty());
}

TEST_F(RewriteTest, ALinkLoopIsAnErrorAndWritesNothing) {
  fs::create_symlink("b", path("a"));
  fs::create_symlink("a", path("b"));
  EXPECT_FALSE(write_file_atomic(path("a"), "x"));
  EXPECT_TRUE(is_link("a"));
  EXPECT_TRUE(is_link("b"));
  EXPECT_TRUE(temporaries().empty());
}

TEST_F(RewriteTest, TheTemporariesOfALinkedFileAreFoundBesideItsTarget) {
  fs::create_directories(dir_ / "text");
  put("text/real.ans", "old\r\n");
  fs::create_symlink("text/real.ans", path("ZARN.ANS"));
  put("text/real.ans.tmpAbC123", "half a file");
  fs::last_write_time(path("text/real.ans.tmpAbC123"), fs::file_time_type::clock::now() - std::chrono::minutes(5));
  EXPECT_EQ(remove_stale_temporaries(path("ZARN.ANS"), std::chrono::seconds(60)), 1);
  EXPECT_TRUE(temporaries("text").empty());
}

// Root ignores a directory's write bits, so these run as "nobody" there.
class ReadOnlyFolderTest : public RewriteTest {
 protected:
  /// Makes the directory read-only and runs `check` as a user it binds.
  int without_rights(const std::function<int()>& check) {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    int r = testing::run_as_other_user(check);
    fs::permissions(dir_, fs::perms::all);
    return r;
  }
};

TEST_F(ReadOnlyFolderTest, AWritableFileIsRewrittenInPlace) {
  struct Case {
    const char* name;
    std::string old_bytes, new_bytes;
  };
  const Case cases[] = {
      {"shorter", "a longer old record\r\n", "short\r\n"},
      {"longer", "old\r\n", std::string(70000, 'x')},
      {"empty", "old\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("ZARN.dat", c.old_bytes, kEveryoneWrites);
    const std::string bytes = c.new_bytes;
    const std::string file = path("ZARN.dat");
    int r = without_rights([&] { return write_file_atomic(file, bytes) ? 0 : 1; });
    if (r == testing::kCannotDropRoot) GTEST_SKIP() << "cannot give up root's rights";
    EXPECT_EQ(r, 0);
    EXPECT_EQ(get("ZARN.dat"), c.new_bytes);
    EXPECT_TRUE(temporaries().empty());
  }
}

TEST_F(ReadOnlyFolderTest, ANewFileOrAReadOnlyOneStillFails) {
  put("ZARN.dat", "old\r\n", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string kept = path("ZARN.dat"), missing = path("ZARN.ANS");
  int r = without_rights([&] {
    FileFailure a, b;
    if (write_file_atomic(kept, "new\r\n", &a) || write_file_atomic(missing, "new\r\n", &b)) return 4;
    return (a.kind == FileError::kPermission ? 0 : 1) + (b.kind == FileError::kPermission ? 0 : 2);
  });
  if (r == testing::kCannotDropRoot) GTEST_SKIP() << "cannot give up root's rights";
  EXPECT_EQ(r, 0);
  EXPECT_EQ(get("ZARN.dat"), "old\r\n");
  EXPECT_EQ(get("ZARN.ANS"), "<missing>");
}

// The record update's lock cannot be a new file there: the directory is
// locked instead, so two nodes still take turns.
TEST_F(ReadOnlyFolderTest, TheLockFallsBackOnTheDirectory) {
  const std::string lock = path("ZARN.lck");
  int r = without_rights([&] {
    FileLock first(lock);
    if (!first.held()) return 1;
    // A second holder in another process must wait for this one.
    pid_t pid = ::fork();
    if (pid == 0) {
      int fd = ::open(lock.substr(0, lock.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY);
      ::_exit(::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 2;
  });
  if (r == testing::kCannotDropRoot) GTEST_SKIP() << "cannot give up root's rights";
  EXPECT_EQ(r, 0);
  EXPECT_FALSE(fs::exists(lock));
}

// Nodes end their calls at the same moment: every record must land whole,
// on a line of its own, never spliced into another node's.
TEST(AppendRecordTest, ProcessesAppendingAtOnceNeverMixTheirRecords) {
  testing::ScratchDir scratch;
  const std::string log = scratch.path("zarnkrow.log");
  constexpr int kWriters = 6;
  constexpr int kRecords = 150;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Records longer than a pipe's atomic size, so only the one write keeps them whole.
      const std::string record =
          "node " + std::to_string(w) + " " + std::string(6000, static_cast<char>('a' + w)) + "\n";
      for (int i = 0; i < kRecords; ++i) {
        if (!append_record(log, record, nullptr)) ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream in(scratch.get("zarnkrow.log"));
  std::map<std::string, int> seen;
  for (std::string line; std::getline(in, line);) ++seen[line];
  ASSERT_EQ(seen.size(), static_cast<size_t>(kWriters)) << "a record was split or mixed with another";
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_EQ(seen["node " + std::to_string(w) + " " + std::string(6000, static_cast<char>('a' + w))], kRecords);
  }
}

TEST(AppendRecordTest, AddsToWhatIsThereAndSaysWhyItCannot) {
  testing::ScratchDir scratch;
  scratch.put("zarnkrow.log", "first\n");
  FileFailure err;
  EXPECT_TRUE(append_record(scratch.path("zarnkrow.log"), "second\n", &err)) << err.reason;
  EXPECT_EQ(scratch.get("zarnkrow.log"), "first\nsecond\n");

  const std::string missing = scratch.path("no-such-folder/zarnkrow.log");
  EXPECT_FALSE(append_record(missing, "x\n", &err));
  EXPECT_EQ(err.reason, missing + ": No such file or directory");
  scratch.make_dir("a-folder");
  EXPECT_FALSE(append_record(scratch.path("a-folder"), "x\n", &err));
  EXPECT_EQ(err.reason, scratch.path("a-folder") + ": Is a directory");
}

// A FIFO with nobody at its other end held the door in open() after the
// call until a signal came; a device is no log either. Each is refused at
// once, whoever holds the other end, and nothing is written to it.
TEST(AppendRecordTest, WhatIsNoRegularFileIsRefusedAtOnce) {
  testing::ScratchDir scratch;
  ASSERT_EQ(::mkfifo(scratch.path("lonely").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(scratch.path("read").c_str(), 0600), 0);
  const int reader = ::open(scratch.path("read").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int writer = ::open(scratch.path("read").c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  fs::create_symlink("/dev/null", scratch.path("null"));
  struct Case {
    const char* name;
    const char* kind;
  };
  const Case files[] = {{"lonely", "a FIFO"}, {"read", "a FIFO"}, {"null", "a character device"}};
  struct Operation {
    const char* name;
    std::function<bool(const std::string&, FileFailure*)> run;
  };
  const Operation operations[] = {
      {"append_record", [](const std::string& p, FileFailure* f) { return append_record(p, "x\n", f); }},
      {"append_to_file", [](const std::string& p, FileFailure* f) { return append_to_file(p, "x\r\n", f); }},
      {"read_whole_file", [](const std::string& p, FileFailure* f) { return read_whole_file(p, f).has_value(); }},
  };
  for (const Case& c : files) {
    for (const Operation& op : operations) {
      SCOPED_TRACE(std::string(c.name) + ", " + op.name);
      const std::string path = scratch.path(c.name);
      FileFailure failure;
      EXPECT_FALSE(op.run(path, &failure));
      EXPECT_EQ(failure.kind, FileError::kBadName);
      EXPECT_EQ(failure.reason, path + ": not a regular file (" + c.kind + ")");
      EXPECT_EQ(failure.detail, std::string("not a regular file (") + c.kind + ")");
    }
  }
  char buf[8];
  EXPECT_EQ(::read(reader, buf, sizeof buf), -1);  // nothing was written into the pipe
  EXPECT_EQ(errno, EAGAIN);
  ::close(writer);
  ::close(reader);
}

TEST(ReadWholeFileTest, AFileOverTheBoundIsRefused) {
  testing::ScratchDir scratch;
  scratch.put("ten", "0123456789");
  FileFailure failure;
  EXPECT_EQ(read_whole_file(scratch.path("ten"), &failure, 10), "0123456789");
  EXPECT_FALSE(read_whole_file(scratch.path("ten"), &failure, 9));
  EXPECT_EQ(failure.os_errno, EFBIG);
  EXPECT_EQ(failure.reason, scratch.path("ten") + ": File too large");
}

// The score page's check for a bulletin it would overwrite: "b.html" and
// "./b.html" are one file, which the comparison of the texts missed.
TEST(SameFileTest, OneFileByAnySpellingOrLink) {
  testing::ScratchDir scratch(testing::kEnterDir);
  scratch.put("b.html", "bulletin");
  scratch.put("other.html", "page");
  scratch.make_dir("sub");
  fs::create_symlink("b.html", "link.html");
  fs::create_hard_link("b.html", "hard.html");
  fs::create_symlink("new.html", "dangling.html");
  const std::string absolute = scratch.path("b.html");
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"b.html", "b.html", true},
      {"b.html", "./b.html", true},
      {"b.html", "sub/../b.html", true},
      {"b.html", "link.html", true},
      {"b.html", "hard.html", true},
      {"b.html", absolute.c_str(), true},
      {"b.html", "other.html", false},
      {"b.html", "sub/b.html", false},
      // Neither there yet: the same name in the same directory.
      {"new.html", "./new.html", true},
      {"new.html", "sub/../new.html", true},
      {"new.html", "dangling.html", true},
      {"new.html", "sub/new.html", false},
      {"new.html", "b.html", false},
      {"no-dir/x.html", "no-dir/y.html", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(same_file(c.a, c.b), c.same);
    EXPECT_EQ(same_file(c.b, c.a), c.same);
  }
}

}  // namespace
}  // namespace zarn

namespace zarn {
namespace {

// Each failing operation says what the game's error number is chosen from
// and why, in the sysop's words, as it was when the call failed: whatever
// touches errno afterwards (here: a failing call of our own) changes none
// of it.
TEST(FileFailureTest, EveryOperationKeepsTheKindAndTheReasonOfTheMoment) {
  testing::ScratchDir scratch;
  scratch.make_dir("a-folder");
  const std::string missing = scratch.path("no-such-folder/ZARN.dat");
  const std::string folder = scratch.path("a-folder");
  struct Case {
    const char* name;
    std::function<bool(FileFailure*)> run;
    FileError kind;
    int os_errno;
    std::string reason;
  };
  const Case cases[] = {
      {"read, missing", [&](FileFailure* f) { return read_whole_file(missing, f).has_value(); }, FileError::kNotFound,
       ENOENT, missing + ": No such file or directory"},
      {"read, a folder", [&](FileFailure* f) { return read_whole_file(folder, f).has_value(); }, FileError::kBadName,
       EISDIR, folder + ": Is a directory"},
      {"read, no name", [&](FileFailure* f) { return read_whole_file("", f).has_value(); }, FileError::kBadName, ENOENT,
       "(an empty file name): No such file or directory"},
      {"rewrite, missing folder", [&](FileFailure* f) { return write_file_atomic(missing, "x", f); },
       FileError::kNotFound, ENOENT, missing + ": No such file or directory"},
      {"rewrite, a folder", [&](FileFailure* f) { return write_file_atomic(folder, "x", f); }, FileError::kBadName,
       EISDIR, folder + ": Is a directory"},
      {"append, missing folder", [&](FileFailure* f) { return append_to_file(missing, "x", f); }, FileError::kNotFound,
       ENOENT, missing + ": No such file or directory"},
      {"append, a folder", [&](FileFailure* f) { return append_to_file(folder, "x", f); }, FileError::kBadName, EISDIR,
       folder + ": Is a directory"},
      {"record, no name", [&](FileFailure* f) { return append_record("", "x\n", f); }, FileError::kBadName, ENOENT,
       "(an empty log name): No such file or directory"},
      {"sync, missing", [&](FileFailure* f) { return sync_file(missing, f); }, FileError::kNotFound, ENOENT,
       missing + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileFailure failure;
    EXPECT_FALSE(c.run(&failure));
    EXPECT_EQ(::close(-1), -1);  // leaves EBADF in errno
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_EQ(failure.os_errno, c.os_errno);
    EXPECT_EQ(failure.reason, c.reason);
    EXPECT_FALSE(c.run(nullptr));  // nobody asked why: still a failure
  }
  FileFailure none{FileError::kIo, 1, "stale", {}};
  scratch.put("there", "bytes");
  ASSERT_TRUE(read_whole_file(scratch.path("there"), &none).has_value());
  EXPECT_EQ(none.kind, FileError::kNone);  // a read that worked clears an old failure
  EXPECT_TRUE(sync_file(scratch.path("there")));
  EXPECT_TRUE(sync_file(folder));  // a directory's names
}

// The lock says why the update runs unlocked: neither the lock file nor its
// directory could be had.
TEST(FileFailureTest, TheLockSaysWhyItIsNotHeld) {
  testing::ScratchDir scratch;
  const std::string lock = scratch.path("no-such-folder/ZARN.lck");
  FileLock unlocked(lock);
  EXPECT_FALSE(unlocked.held());
  EXPECT_EQ(unlocked.failure().kind, FileError::kNotFound);
  EXPECT_EQ(unlocked.failure().reason, lock + ": No such file or directory");
  FileLock held(scratch.path("ZARN.lck"));
  EXPECT_TRUE(held.held());
  EXPECT_EQ(held.failure().kind, FileError::kNone);
}

}  // namespace
}  // namespace zarn
