#include "monitor/monitor_client.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "monitor/monitor_server.h"
#include "monitor/test_support.h"
#include "testing/other_user.h"
#include "testing/scratch_dir.h"

namespace zarn {
namespace {

// Sets ZARN_RUN_DIR for the test and puts it back afterwards.
class RunDirEnv {
 public:
  explicit RunDirEnv(const std::string& dir) {
    if (const char* old = std::getenv("ZARN_RUN_DIR")) old_ = old;
    setenv("ZARN_RUN_DIR", dir.c_str(), 1);
  }
  ~RunDirEnv() {
    if (old_.empty()) unsetenv("ZARN_RUN_DIR");
    else setenv("ZARN_RUN_DIR", old_.c_str(), 1);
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
  int status = run_monitor(std::nullopt);
  std::string out = ::testing::internal::GetCapturedStdout();
  return {status, out, ::testing::internal::GetCapturedStderr()};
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

// A call that is stopped fills its listen backlog; the listing leaves it
// out and says so instead of waiting for it for ever.
TEST(MonitorListing, ACallThatDoesNotAnswerIsLeftOutAndNamed) {
  testing::ScratchDir scratch;
  std::string dir = scratch.path("run");
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  testing::FullBacklog stopped(dir + "/70000");
  ASSERT_TRUE(stopped.bound);
  RunDirEnv env(dir);
  Listed l = list();
  EXPECT_EQ(l.status, 0);
  EXPECT_EQ(l.out, "No calls are running.\n");
  EXPECT_EQ(l.err, "zarnkrow: node 70000 does not answer (stopped or busy); left out\n");
}

TEST(MonitorListing, TheListingNamesEachCallAsItsSocketIs) {
  std::vector<MonitorInfo> calls = {
      {70000, "70000", "Big Pid", 5, "menu", "utf8 80x24"},
      {3, "3-4567", "Second", 9, "card table", "cp437 no answer"},
      {3, "3", "First", 1, "shell", "cp437"},
      {4, "4", "Older", 2, "title", ""},  // an older door's call tells no terminal
  };
  EXPECT_EQ(format_listing(calls, false),
            "node        caller                     minutes  doing        terminal\n"
            "3           First                            1  shell        cp437\n"
            "3-4567      Second                           9  card table   cp437 no answer\n"
            "4           Older                            2  title\n"
            "70000       Big Pid                          5  menu         utf8 80x24\n");
}

}  // namespace
}  // namespace zarn
