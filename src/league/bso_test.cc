#include "league/bso.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/scratch_dir.h"

namespace zarn::league {
namespace {

TEST(BsoOutbound, FlowFileNames) {
  struct Case {
    const char* address;
    Flavour flavour;
    const char* path;
  };
  const Case kCases[] = {
      {"1:234/5", Flavour::kNormal, "/o/out/00ea0005.flo"},
      {"1:65535/4096", Flavour::kCrash, "/o/out/ffff1000.clo"},
      {"1:1/1", Flavour::kHold, "/o/out/00010001.hlo"},
      {"2:5/6", Flavour::kNormal, "/o/out.002/00050006.flo"},
      {"4095:5/6", Flavour::kNormal, "/o/out.fff/00050006.flo"},
      {"1:234/5.7", Flavour::kNormal, "/o/out/00ea0005.pnt/00000007.flo"},
      {"3:234/5.65535", Flavour::kCrash, "/o/out.003/00ea0005.pnt/0000ffff.clo"},
  };
  for (const Case& c : kCases) {
    const FtnAddress a = *parse_address(c.address);
    EXPECT_EQ(bso_directory("/o/out/", 1, a) + "/" + bso_name(a, flow_extension(c.flavour)), c.path) << c.address;
  }
}

class QueueTest : public ::testing::Test {
 protected:
  std::string flow() const { return dir_.get("out/00ea0005.flo"); }
  QueueResult queue(std::vector<std::string> files, std::chrono::milliseconds wait = std::chrono::milliseconds(0)) {
    err_.clear();
    return queue_files(dir_.path("out"), 1, kTo, Flavour::kNormal, files, wait, &err_);
  }
  const FtnAddress kTo{1, 234, 5, 0};
  zarn::testing::ScratchDir dir_;
  std::string err_;
};

TEST_F(QueueTest, AppendsEachFileOnceUnderTheBusyFlag) {
  dir_.make_dir("out");
  dir_.put("out/00ea0005.flo", "^/mail/other.pkt");  // the mailer's own line, no line end
  ASSERT_EQ(queue({"/w/league.out/a.zkl", "/w/league.out/b.zkl"}), QueueResult::kQueued) << err_;
  // A second run (one killed after its append) lists nothing twice; a line
  // the mailer marked as sent counts as listed.
  dir_.put("out/00ea0005.flo", flow() + "~/w/league.out/c.zkl\n");
  ASSERT_EQ(queue({"/w/league.out/b.zkl", "/w/league.out/c.zkl", "/w/league.out/d.zkl"}), QueueResult::kQueued);
  EXPECT_EQ(flow(),
            "^/mail/other.pkt\n^/w/league.out/a.zkl\n^/w/league.out/b.zkl\n~/w/league.out/c.zkl\n"
            "^/w/league.out/d.zkl\n");
  EXPECT_FALSE(dir_.has("out/00ea0005.bsy"));
}

TEST_F(QueueTest, ABusyFlagLeavesTheFlowFileAlone) {
  dir_.put("out/00ea0005.bsy", "4242\n");
  EXPECT_EQ(queue({"/w/league.out/a.zkl"}, std::chrono::milliseconds(300)), QueueResult::kBusy);
  EXPECT_FALSE(dir_.has("out/00ea0005.flo"));
  EXPECT_EQ(dir_.get("out/00ea0005.bsy"), "4242\n");  // the mailer's flag stays
  dir_.remove("out/00ea0005.bsy");
  EXPECT_EQ(queue({"/w/league.out/a.zkl"}), QueueResult::kQueued);
  EXPECT_EQ(flow(), "^/w/league.out/a.zkl\n");
}

TEST_F(QueueTest, AFlagThatGoesWhileWaitingIsTaken) {
  dir_.put("out/00ea0005.bsy", "1\n");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The mailer's session ends a moment later.
    ::poll(nullptr, 0, 200);
    ::unlink(dir_.path("out/00ea0005.bsy").c_str());
    ::_exit(0);
  }
  EXPECT_EQ(queue({"/w/league.out/a.zkl"}, std::chrono::seconds(60)), QueueResult::kQueued);
  EXPECT_EQ(flow(), "^/w/league.out/a.zkl\n");
  ::waitpid(child, nullptr, 0);
}

TEST_F(QueueTest, AFlagLeftByAKilledRunOfThisDoorIsTakenAway) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);  // a process number that is gone
  dir_.put("out/00ea0005.bsy", std::to_string(child) + " zarnkrow league\n");
  EXPECT_EQ(queue({"/w/league.out/a.zkl"}), QueueResult::kQueued);
  // The mailer's flag with a process gone, or ours with one alive, stays; so
  // does one whose process number is not the digits this door writes (it
  // used to be read up to its first non-digit, or wrapped past 32 bits).
  const std::string gone = std::to_string(child);
  for (const std::string& flag :
       {gone + "\n", std::to_string(::getpid()) + " zarnkrow league\n", gone + "x zarnkrow league\n",
        "+" + gone + " zarnkrow league\n", "0" + gone + "00000000000 zarnkrow league\n"}) {
    dir_.put("out/00ea0005.bsy", flag);
    EXPECT_EQ(queue({"/w/league.out/b.zkl"}), QueueResult::kBusy) << flag;
  }
}

TEST_F(QueueTest, OnlyTheTemporaryFlagsOfThisDoorsKilledRunsAreRemoved) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string gone = std::to_string(child);
  dir_.put("out/00ea0005.bsy." + gone + ".zktmp", gone + " zarnkrow league\n");
  // Not the digits this door writes, or a process alive (the test's parent).
  for (const std::string& other : {gone + "x", "+" + gone, std::to_string(::getppid())}) {
    dir_.put("out/00ea0005.bsy." + other + ".zktmp", "");
  }
  ASSERT_EQ(queue({"/w/league.out/a.zkl"}), QueueResult::kQueued) << err_;
  EXPECT_FALSE(dir_.has("out/00ea0005.bsy." + gone + ".zktmp"));
  for (const std::string& other : {gone + "x", "+" + gone, std::to_string(::getppid())}) {
    EXPECT_TRUE(dir_.has("out/00ea0005.bsy." + other + ".zktmp")) << other;
  }
}

TEST_F(QueueTest, PointsAndOtherZonesGetTheirDirectories) {
  const FtnAddress point{2, 234, 5, 7};
  ASSERT_EQ(queue_files(dir_.path("out"), 1, point, Flavour::kHold, {"/w/x.zkl"}, {}, &err_), QueueResult::kQueued)
      << err_;
  EXPECT_EQ(dir_.get("out.002/00ea0005.pnt/00000007.hlo"), "^/w/x.zkl\n");
}

TEST_F(QueueTest, AnOutboundThatCannotBeMadeIsAFailure) {
  dir_.put("out", "a file, not a directory");
  const FtnAddress point{1, 234, 5, 7};
  EXPECT_EQ(queue_files(dir_.path("out"), 1, point, Flavour::kNormal, {"/w/x.zkl"}, {}, &err_), QueueResult::kFailed);
  EXPECT_NE(err_.find("out/00ea0005.pnt: "), std::string::npos) << err_;
}

}  // namespace
}  // namespace zarn::league
