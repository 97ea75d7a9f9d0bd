#include "monitor/monitor_listing.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "monitor/monitor_server.h"
#include "monitor/test_support.h"
#include "testing/other_user.h"
#include "testing/scratch_dir.h"

namespace zarn {
namespace {

using State = ListedCall::State;

// Sets ZARN_RUN_DIR for the test and puts it back afterwards.
class RunDirEnv {
 public:
  explicit RunDirEnv(const std::string& dir) {
    if (const char* old = std::getenv("ZARN_RUN_DIR")) old_ = old;
    setenv("ZARN_RUN_DIR", dir.c_str(), 1);
  }
  ~RunDirEnv() {
    if (old_.empty())
      unsetenv("ZARN_RUN_DIR");
    else
      setenv("ZARN_RUN_DIR", old_.c_str(), 1);
  }

 private:
  std::string old_;
};

struct Listed {
  int status;
  std::string out, err;
};

Listed list() {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  int status = list_calls();
  std::string out = ::testing::internal::GetCapturedStdout();
  return {status, out, ::testing::internal::GetCapturedStderr()};
}

ListedCall running(const std::string& name, const std::string& caller, const std::string& terminal = {}) {
  ListedCall c;
  c.name = name;
  c.node = std::atoi(name.c_str());
  c.info = MonitorInfo{c.node, name, caller, 9, "menu", terminal};
  return c;
}

ListedCall other(const std::string& name, State state, std::string detail = {}) {
  ListedCall c;
  c.state = state;
  c.name = name;
  c.node = std::atoi(name.c_str());
  c.detail = std::move(detail);
  return c;
}

std::vector<ListedCall> found(const std::string& dir, int bound_ms) {
  std::vector<ListedCall> calls;
  std::string err;
  EXPECT_TRUE(find_calls(dir, bound_ms, &calls, &err)) << err;
  std::sort(calls.begin(), calls.end(), [](const ListedCall& a, const ListedCall& b) { return a.name < b.name; });
  return calls;
}

// A run directory the sysop's user cannot read is no "No calls are running.".
TEST(MonitorListing, ARunDirectoryThisUserCannotReadIsPermissionDenied) {
  testing::ScratchDir scratch;
  ::chmod(scratch.dir().c_str(), 0755);
  std::string dir = scratch.path("run");
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  // Root reads any directory: the listing runs as another user, and as
  // anyone else the directory is shut to its owner too.
  if (geteuid() != 0) ::chmod(dir.c_str(), 0);
  RunDirEnv env(dir);
  int result = testing::run_as_other_user([] {
    Listed l = list();
    if (l.status != 1) return 10 + l.status;
    if (!l.out.empty()) return 20;
    if (l.err.find("zarnkrow: ") != 0 || l.err.find(": permission denied\n") == std::string::npos) return 21;
    return 0;
  });
  ::chmod(dir.c_str(), 0700);
  EXPECT_EQ(result, 0);
}

TEST(MonitorListing, NoRunDirectoryIsNoCalls) {
  testing::ScratchDir scratch;
  RunDirEnv env(scratch.path("never-made"));
  Listed l = list();
  EXPECT_EQ(l.status, 0);
  EXPECT_EQ(l.out, "No calls are running.\n");
  EXPECT_EQ(l.err, "");
}

// Whatever a call is, running, stopped, of an older door or a newer one,
// it is listed; only a socket that nobody serves is no call.
TEST(MonitorListing, EveryCallFoundIsListedAsWhatItIs) {
  testing::ScratchDir scratch;
  std::string dir = scratch.path("run");
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  MonitorInfo info{0, "", "Joe", 9, "menu", ""};
  const std::string now = encode_info(info);
  // The unversioned body of the first doors: this one's without its first
  // byte and without the terminal (an empty text, one byte) that version 1 added.
  const std::string body = now.substr(frame::kHeader + 1);
  const std::string older = encode_frame(frame::kInfo, body.substr(0, body.size() - 1));
  const std::string newer = encode_frame(frame::kInfo, "\x09" + now.substr(frame::kHeader + 1));
  testing::FakeCall current(dir + "/1", now), old_door(dir + "/2", older), new_door(dir + "/3", newer),
      refusing(dir + "/4", encode_frame(frame::kRefused, "too many monitors on this call")), mute(dir + "/7", "");
  for (const auto* c : {&current, &old_door, &new_door, &refusing, &mute}) ASSERT_TRUE(c->serving());
  testing::FullBacklog stopped(dir + "/5");
  ASSERT_TRUE(stopped.bound);
  UniqueFd dead = testing::bound_socket(dir + "/6");  // bound, never listening: a killed call's
  ASSERT_TRUE(dead);
  EXPECT_EQ(found(dir, 1000),
            (std::vector<ListedCall>{
                running("1", "Joe"),
                running("2", "Joe"),
                other("3", State::kUnreadable, "its monitor frames are of version 9, this door reads 1"),
                other("4", State::kRefused, "too many monitors on this call"),
                other("5", State::kNoAnswer),
                other("7", State::kUnreadable, "it sent no information this door knows"),
            }));
}

// Stopped calls are waited for together: the listing takes one bound, not
// one for each of them.
TEST(MonitorListing, StoppedCallsShareOneBound) {
  testing::ScratchDir scratch;
  std::string dir = scratch.path("run");
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  std::vector<std::unique_ptr<testing::FullBacklog>> stopped;
  for (const char* name : {"1", "2", "3", "4", "5", "6"}) {
    stopped.push_back(std::make_unique<testing::FullBacklog>(dir + "/" + name));
    ASSERT_TRUE(stopped.back()->bound);
  }
  const int bound_ms = 1000;
  const auto start = std::chrono::steady_clock::now();
  std::vector<ListedCall> calls = found(dir, bound_ms);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(calls.size(), 6u);
  for (const ListedCall& c : calls) EXPECT_EQ(c.state, State::kNoAnswer) << c.name;
  // One after another they would take six bounds.
  EXPECT_LT(took, std::chrono::milliseconds(3 * bound_ms));
}

// A call of another user is listed with its owner: as root, any user's
// socket that answers with another user's process; as that other user, a
// socket it may not even connect to.
TEST(MonitorListing, AnotherUsersCallIsListedWithItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a call as another user";
  testing::ScratchDir scratch;
  ::chmod(scratch.dir().c_str(), 0755);
  std::string dir = scratch.path("run");
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  // The socket bound by root, then listened on by "nobody": the peer the
  // listing meets is nobody's process.
  UniqueFd listener = testing::bound_socket(dir + "/1");
  ASSERT_TRUE(listener);
  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(testing::kNobodyId) != 0 || ::setuid(testing::kNobodyId) != 0) ::_exit(1);
    ::close(stop[1]);
    if (::listen(listener.get(), 8) != 0) ::_exit(2);
    testing::answer_with(listener.get(), stop[0], encode_info(MonitorInfo{0, "", "Joe", 9, "menu", ""}));
    ::_exit(0);
  }
  ::close(stop[0]);
  listener.reset();
  // Root's own call on another node, its socket 0600 as a call makes it.
  MonitorServer mine;
  std::string why;
  ASSERT_EQ(mine.listen(dir, "2", &why), MonitorServer::Outcome::kServing) << why;
  ::chmod(dir.c_str(), 0755);
  // Until the child listens, the socket refuses: wait for it.
  for (int i = 0; i < 500 && connect_monitor_socket(dir + "/1", 0, nullptr) == SocketAnswer::kNobody; ++i)
    ::poll(nullptr, 0, 10);
  std::atomic<bool> listed{false};
  std::thread serve([&] {
    for (int i = 0; i < 300 && !listed; ++i) {
      mine.service(0);
      ::poll(nullptr, 0, 10);
    }
  });
  std::vector<ListedCall> calls = found(dir, 2000);
  listed = true;
  serve.join();
  ::close(stop[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], other("1", State::kAnotherUsers, "nobody"));
  EXPECT_EQ(calls[1].state, State::kRunning);
  ::unlink((dir + "/1").c_str());
  // Root's call, as nobody: connecting is denied, and the call is listed.
  int result = testing::run_as_other_user([&] {
    std::vector<ListedCall> seen;
    std::string err;
    if (!find_calls(dir, 500, &seen, &err)) return 10;
    if (seen.size() != 1 || !(seen[0] == other("2", State::kAnotherUsers, "root"))) return 11;
    return 0;
  });
  EXPECT_EQ(result, 0);
}

TEST(MonitorListing, TheListingNamesEachCallAsItsSocketIs) {
  std::vector<ListedCall> calls = {
      // An older door's call tells no terminal.
      running("70000", "Big Pid", "utf8 80x24"),
      running("3-4567", "Second", "cp437 no answer"),
      running("3", "First"),
      other("5", State::kAnotherUsers, "bbs"),
      other("6", State::kNoAnswer),
      other("7", State::kUnreadable, "its monitor frames are of version 2, this door reads 1"),
      other("8", State::kRefused, "too many monitors on this call"),
  };
  EXPECT_EQ(format_listing(calls, false),
            "node        caller                     minutes  doing        terminal\n"
            "3           First                            9  menu\n"
            "3-4567      Second                           9  menu         cp437 no answer\n"
            "5           (a call of user bbs; only that user or root may attach)\n"
            "6           (does not answer: stopped or busy)\n"
            "7           (a call this door cannot read: its monitor frames are of version 2, this door reads 1)\n"
            "8           (refuses the listing: too many monitors on this call)\n"
            "70000       Big Pid                          9  menu         utf8 80x24\n");
}

}  // namespace
}  // namespace zarn
