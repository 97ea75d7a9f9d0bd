/*
 * Runs the reset on a scratch working directory seeded with the usual files and two bulletins,
 * then compares the status, the whole output line and the files left on disk. The fixture calls
 * the reset with a fixed stamp, so the backup's name is known beforehand. Obstacles are staged for
 * real: a listed call, a held lock, a missing configuration file or a directory without write
 * permission. Where a reset must not happen, expect_untouched compares both score files with their
 * seeded contents.
 */
#include "call/reset_scores.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "call/test_support.h"
#include "codec/monitor_frames.h"
#include "monitor/test_support.h"
#include "platform/files/file_lock.h"
#include "testing/other_user.h"
#include "testing/scratch_dir.h"

namespace zarn {
namespace {

// After a reset both ZARN.dat and champion.txt must equal this byte for byte: one record of three
// empty quoted fields.
constexpr char kStarter[] = "\"\",\"\",\"\"\r\n";
// With the stamp fixed, a second reset in the same directory meets a taken name, which is how the
// "-2" suffix is reached.
constexpr char kStamp[] = "20270103-164500";

class ResetScores : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::seed_usual(work_);
    // Each bulletin gets its own text, so a backup that mixed up the two would show.
    work_.put(testing::kAnsiName, "the ANSI bulletin");
    work_.put(testing::kAsciiName, "the plain bulletin");
  }
  std::string dir() const { return work_.dir().string(); }
  // SetUp does not create this directory, so the tests that expect success also show that a
  // missing run directory counts as no call running.
  std::string run_dir() const { return work_.path("run"); }
  ResetOutcome reset() const { return reset_scores(dir(), run_dir(), kStamp); }
  std::vector<std::string> backups() const {
    std::vector<std::string> found;
    for (const std::string& n : work_.names())
      if (n.starts_with("backup-")) found.push_back(n);
    return found;
  }
  // Also requires that no lock file is left, so a test that holds ZARN.lck itself must let go of
  // it before calling this.
  void expect_untouched() const {
    EXPECT_EQ(work_.get("ZARN.dat"), testing::usual_players());
    EXPECT_EQ(work_.get("champion.txt"), testing::usual_champion());
    EXPECT_EQ(backups(), std::vector<std::string>{});
    EXPECT_FALSE(work_.has("ZARN.lck"));
  }
  testing::ScratchDir work_;
};

TEST_F(ResetScores, TheScoresStartOverAfterABackup) {
  // A player file linked from elsewhere stays a link.
  ASSERT_EQ(::rename(work_.path("ZARN.dat").c_str(), work_.path("players.dat").c_str()), 0);
  // The target is relative and resolves from the link's own directory, where the renamed file now
  // lies.
  ASSERT_EQ(::symlink("players.dat", work_.path("ZARN.dat").c_str()), 0);
  ResetOutcome done = reset();
  EXPECT_EQ(done.status, kResetDone);
  EXPECT_EQ(done.line, "The scores start over; the old files are in " + dir() + "/backup-" + kStamp + "/\n");
  EXPECT_EQ(work_.get("ZARN.dat"), kStarter);
  EXPECT_EQ(work_.get("champion.txt"), kStarter);
  struct stat st {};
  // lstat looks at the link itself; stat would follow it, and S_ISLNK could then not be true.
  ASSERT_EQ(::lstat(work_.path("ZARN.dat").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  const std::string b = std::string("backup-") + kStamp + "/";
  // The backup has to hold the old bytes: a copy of the relative link would find no players.dat
  // inside the backup directory.
  EXPECT_EQ(work_.get(b + "ZARN.dat"), testing::usual_players());
  EXPECT_EQ(work_.get(b + "champion.txt"), testing::usual_champion());
  EXPECT_EQ(work_.get(b + testing::kAnsiName), "the ANSI bulletin");
  EXPECT_EQ(work_.get(b + testing::kAsciiName), "the plain bulletin");
  EXPECT_FALSE(work_.has("ZARN.lck"));
}

// Two resets within one second: each its own backup, no lock left behind.
TEST_F(ResetScores, TwiceInOneSecond) {
  EXPECT_EQ(reset().status, kResetDone);
  ResetOutcome again = reset();
  EXPECT_EQ(again.status, kResetDone) << again.line;
  EXPECT_EQ(backups(),
            (std::vector<std::string>{std::string("backup-") + kStamp, std::string("backup-") + kStamp + "-2"}));
  // The first reset had already emptied the player file, so the second backup holds the starter
  // form and not the seeded players.
  EXPECT_EQ(work_.get(std::string("backup-") + kStamp + "-2/ZARN.dat"), kStarter);
  EXPECT_FALSE(work_.has("ZARN.lck"));
}

// Each refusal is one line, leaves the scores and makes no backup.
TEST_F(ResetScores, RefusedWhileACallRunsOrHoldsTheLock) {
  // Only the name from this record appears in the expected lines; the node numbers there match the
  // entry names 1, 2 and 3 in the run directory.
  MonitorInfo joe{0, "", "Joe Caller", 9, "menu", ""};
  struct Case {
    const char* what;
    // shared_ptr<void> lets obstacles of unrelated types share one table while each is still
    // destroyed by its own destructor.
    std::function<std::shared_ptr<void>()> make;  // what stands in the way, for the case's length
    std::string line;
  };
  const std::string where = dir();
  const Case cases[] = {
      {"a call at the menu",
       [&] {
         ::mkdir(run_dir().c_str(), 0700);
         return std::make_shared<testing::FakeCall>(run_dir() + "/1", encode_info(joe));
       },
       "a call runs in " + where + " (node 1 Joe Caller); try again when none does"},
      {"a stopped call",
       [&] {
         ::mkdir(run_dir().c_str(), 0700);
         return std::make_shared<testing::FullBacklog>(run_dir() + "/2");
       },
       "a call runs in " + where + " (node 2 does not answer); try again when none does"},
      {"a call of a door this one cannot read",
       [&] {
         ::mkdir(run_dir().c_str(), 0700);
         // The old header is cut off, the body's first byte changed and a new header put on, so
         // the frame is still well formed and only its content is unreadable.
         std::string body = encode_info(joe).substr(frame::kHeader);
         body[0] = 9;
         return std::make_shared<testing::FakeCall>(run_dir() + "/3", encode_frame(frame::kInfo, body));
       },
       "a call runs in " + where + " (node 3 of a door this one cannot read); try again when none does"},
      {"a call saving its scores", [&] { return std::make_shared<FileLock>(work_.path("ZARN.lck")); },
       "ZARN.lck is held: a call is saving its scores; try again in a moment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<void> in_the_way = c.make();
    ResetOutcome r = reset();
    EXPECT_EQ(r.status, kResetRefused);
    EXPECT_EQ(r.line, "zarnkrow: the scores were not reset: " + c.line + "\n");
    // The obstacle goes first: rmdir removes only an empty directory, and expect_untouched would
    // otherwise find the lock file this case holds. The lock case has no run directory, so its
    // rmdir fails without effect.
    in_the_way.reset();
    ::rmdir(run_dir().c_str());
    expect_untouched();
  }
}

TEST_F(ResetScores, ADirectoryThatIsNoWorkingDirectoryIsRefused) {
  // Without this one file the directory no longer counts as a working directory, although the
  // score files are still there.
  work_.remove("ZARN.CFG");
  ResetOutcome r = reset();
  EXPECT_EQ(r.status, kResetRefused);
  EXPECT_EQ(r.line, "zarnkrow: " + dir() + "/ZARN.CFG: No such file or directory; is " + dir() +
                        " the door's working directory?\n");
  EXPECT_FALSE(work_.has("ZARN.lck"));
}

// A read-only working directory takes no backup, so nothing is reset.
TEST_F(ResetScores, AReadOnlyWorkingDirectoryIsLeftAsItIs) {
  ::chmod(dir().c_str(), 0555);
  // The files are made readable for the other user, so what stops the reset is the directory's
  // missing write permission, met when the backup directory is created.
  for (const std::string& n : work_.names()) ::chmod(work_.path(n).c_str(), 0644);
  ResetOutcome r;
  // Permission bits do not stop root, hence the other user. The result tells the failures apart: 0
  // is a match, 20 a wrong line, and 10 plus the status a wrong status, so a reset that went
  // through gives 10.
  int result = testing::run_as_other_user([&] {
    r = reset();
    const std::string want =
        "zarnkrow: the scores were not reset: no backup: " + dir() + "/backup-" + kStamp + ": Permission denied\n";
    if (r.status != kResetFailed) return 10 + r.status;
    return r.line == want ? 0 : 20;
  });
  ::chmod(dir().c_str(), 0700);
  // Write permission is given back before this check, because ASSERT leaves the test at once and
  // the directory's entries cannot be removed without it.
  ASSERT_NE(result, testing::kCannotDropRoot);
  EXPECT_EQ(result, 0) << r.line;
  expect_untouched();
}

}  // namespace
}  // namespace zarn
