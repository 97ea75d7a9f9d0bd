// Calls on several nodes that overlap on one working directory: each table
// below is one node's call, loaded at its start and saved at its end.
#include "records/record_update.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "codec/money.h"
#include "platform/files/file_lock.h"
#include "records/bulletins.h"
#include "records/champion.h"
#include "records/sequential.h"
#include "testing/scratch_dir.h"

namespace zarn {
namespace {

namespace fs = std::filesystem;

constexpr char kToday[] = "04-15-2024";

std::string line(const std::string& name, const std::string& date, const std::string& score) {
  return format_quoted_line({name, date, score});
}

const std::string kHeaderLine = line("Old Champ", "04-01-2024", " 3000");

class Nodes : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.put("champion.txt", line("Max", "01-01-2020", " 9000"));
    files_.players = dir_.path("ZARN.dat");
    files_.champion = dir_.path("champion.txt");
    files_.ansi_bulletin = dir_.path("ZARN.ANS");
    files_.ascii_bulletin = dir_.path("ZARN.ASC");
  }

  /// One node's call starting: the load, and a new caller's row as the flow makes it.
  PlayerTable start(const std::string& name, const std::string& today = kToday) {
    PlayerTable t = load_player_file(files_.players, name, today);
    month_rollover(files_.players, t, name, today);
    if (t.matched_name.empty()) create_player(t, name, today);
    return t;
  }
  void finish(PlayerTable& t, double won, const std::string& today = kToday) {
    t.account += won;
    Champion all_time = load_champion_file(files_.champion);
    save_player_records(t, all_time, today, files_);
  }
  std::string players() const { return dir_.get("ZARN.dat"); }

  testing::ScratchDir dir_;
  RecordFiles files_;
};

TEST_F(Nodes, OverlappingCallsKeepEveryCallersMoney) {
  dir_.put("ZARN.dat", kHeaderLine + line("Ann", "04-01-2024", " 700") + line("Bob", "04-02-2024", " 300"));
  PlayerTable ann = start("ann");
  PlayerTable bob = start("BOB");
  PlayerTable cat = start("Cat");  // new
  PlayerTable dan = start("Dan");  // new
  finish(ann, 100);
  finish(cat, 20);
  finish(bob, 50);
  finish(dan, 400);
  const std::string expected = kHeaderLine + line("Ann", kToday, " 800") + line("Dan", kToday, " 400") +
                               line("Bob", kToday, " 350") + line("Cat", kToday, " 20");
  EXPECT_EQ(players(), expected);
  // The last node's table is what it wrote; its score list and bulletins show
  // the other nodes' callers too.
  EXPECT_EQ(format_player_file(dan), expected);
  EXPECT_EQ(dan.player_slot, 3);
  EXPECT_EQ(dan.account, 400);
  EXPECT_EQ(dir_.get("ZARN.ASC"), ascii_bulletin(dan));
  EXPECT_NE(dir_.get("ZARN.ASC").find("Cat"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_.path(kLockFileName)));
}

TEST_F(Nodes, OneNameOnTwoNodesKeepsOneRowWithBothWinnings) {
  dir_.put("ZARN.dat", kHeaderLine + line("Ann", "04-01-2024", " 700"));
  PlayerTable first = start("Ann");
  PlayerTable second = start("ANN");
  PlayerTable new_lower = start("eve");
  PlayerTable new_upper = start("EVE");
  finish(first, 100);
  finish(second, 30);
  finish(new_lower, 5);
  finish(new_upper, 7);
  EXPECT_EQ(players(), kHeaderLine + line("Ann", kToday, " 830") + line("eve", kToday, " 12"));
  EXPECT_EQ(new_upper.matched_name, "eve");
  EXPECT_EQ(new_upper.account, 12);
  // The same call saving again (its exit sequence run twice) adds nothing.
  Champion all_time = load_champion_file(files_.champion);
  save_player_records(second, all_time, kToday, files_);
  EXPECT_EQ(players(), kHeaderLine + line("Ann", kToday, " 830") + line("eve", kToday, " 12"));
}

TEST_F(Nodes, TheMonthlyResetIsMadeOnce) {
  const std::string old_month =
      line("Old Champ", "03-01-2024", " 3000") + line("Cat", "03-20-2024", " 2500") + line("Ann", "03-21-2024", " 900");
  dir_.put("ZARN.dat", old_month);
  PlayerTable a = load_player_file(files_.players, "ann", kToday);
  PlayerTable b = load_player_file(files_.players, "Bob", kToday);
  EXPECT_TRUE(month_rollover(files_.players, a, "ann", kToday));
  create_player(a, "ann", kToday);
  finish(a, 40);
  // Node b read the old month too, but finds the reset made.
  EXPECT_FALSE(month_rollover(files_.players, b, "Bob", kToday));
  EXPECT_EQ(b.rows[1].name, "Cat");
  EXPECT_EQ(b.count, 2);
  ASSERT_TRUE(b.matched_name.empty());
  create_player(b, "Bob", kToday);
  finish(b, 10);
  EXPECT_EQ(players(), line("Cat", kToday, " 2500") + line("ann", kToday, " 40") + line("Bob", kToday, " 10"));
}

// A call that began in the old month ends after another node's reset: the
// old month is closed, so only what this call won goes into the new one.
TEST_F(Nodes, ACallAcrossAnotherNodesResetBringsItsWinnings) {
  dir_.put("ZARN.dat", line("Old Champ", "03-01-2024", " 3000") + line("Cat", "03-20-2024", " 2500") +
                           line("Ann", "03-21-2024", " 900"));
  PlayerTable ann = start("Ann", "03-31-2024");
  ASSERT_EQ(ann.account, 900);
  PlayerTable bob = start("Bob", "04-01-2024");  // makes the reset
  finish(bob, 60, "04-01-2024");
  finish(ann, 100, "04-01-2024");
  EXPECT_EQ(players(),
            line("Cat", "04-01-2024", " 2500") + line("Ann", "04-01-2024", " 100") + line("Bob", "04-01-2024", " 60"));
}

TEST_F(Nodes, ATableFilledMeanwhileStillTakesTheNewCaller) {
  std::string file = kHeaderLine;
  for (int i = 1; i <= 49; ++i) file += line("P" + std::to_string(i), "04-02-2024", score_text(1000 - i));
  dir_.put("ZARN.dat", file);
  PlayerTable late = start("Late");
  PlayerTable early = start("Early");
  finish(early, 10);
  finish(late, 20);
  PlayerTable next = load_player_file(files_.players, "Newcomer", kToday);
  EXPECT_EQ(next.count, 52);
  EXPECT_TRUE(no_room(next));
  EXPECT_EQ(next.rows[51].name, "Late");
  EXPECT_EQ(next.rows[52].name, "Early");
  EXPECT_EQ(load_player_file(files_.players, "late", kToday).account, 20);
}

// The all-time champion is tested against the file as it is now: a node that
// read a lower champion at its start must not lower it again.
TEST_F(Nodes, TheChampionIsTestedAgainstTheFileAsItIsNow) {
  dir_.put("champion.txt", line("Max", "01-01-2020", " 1000"));
  dir_.put("ZARN.dat", line("Old Champ", "03-01-2024", " 3000") + line("Ann", "03-20-2024", " 4900"));
  PlayerTable ann = start("Ann", "03-31-2024");
  Champion ann_all_time = load_champion_file(files_.champion);
  PlayerTable bob = start("Bob", "03-31-2024");
  Champion bob_all_time = load_champion_file(files_.champion);  // Max, 1000
  ann.account += 100;
  save_player_records(ann, ann_all_time, "03-31-2024", files_);
  ASSERT_EQ(dir_.get("champion.txt"), line("Ann", "03-31-2024", " 5000"));
  PlayerTable cat = start("Cat", "04-01-2024");  // the reset: Ann is gone from the table
  finish(cat, 10, "04-01-2024");
  bob.account += 3000;
  save_player_records(bob, bob_all_time, "04-01-2024", files_);
  EXPECT_EQ(dir_.get("champion.txt"), line("Ann", "03-31-2024", " 5000"));
  EXPECT_EQ(bob_all_time.name, "Ann");
  EXPECT_EQ(dir_.get("ZARN.ANS"), ansi_bulletin(bob, bob_all_time));
}

TEST_F(Nodes, AFileGoneOrEmptiedMeanwhileIsWrittenFromTheTable) {
  for (const char* meanwhile : {"<remove>", "", "\r\n"}) {
    dir_.put("ZARN.dat", kHeaderLine + line("Ann", "04-01-2024", " 700"));
    PlayerTable ann = start("Ann");
    if (std::string(meanwhile) == "<remove>") {
      fs::remove(files_.players);
    } else {
      dir_.put("ZARN.dat", meanwhile);
    }
    finish(ann, 5);
    EXPECT_EQ(players(), kHeaderLine + line("Ann", kToday, " 705")) << meanwhile;
  }
}

TEST_F(Nodes, TheUpdateWaitsWhileAnotherNodeHoldsTheLock) {
  dir_.put("ZARN.dat", kHeaderLine + line("Ann", "04-01-2024", " 700"));
  PlayerTable ann = start("Ann");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 0;
    try {
      FileLock lock(lock_path_for(files_.players));
      char c = lock.held() ? 'y' : 'n';
      (void)!::write(ready[1], &c, 1);
      ::usleep(300 * 1000);
      write_data_file(files_.players, kHeaderLine + line("Ann", "04-01-2024", " 700") + line("Zed", kToday, " 9"));
    } catch (...) {
      code = 1;
    }
    ::_exit(code);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  // The lock's trace (set after the fork: the child's lock writes none)
  // tells how long the update waited.
  const std::string trace = dir_.path("lock-trace");
  ::setenv(kLockTraceVariable, trace.c_str(), 1);
  finish(ann, 1);
  ::unsetenv(kLockTraceVariable);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // Zed was written while the lock was held: the update saw it.
  EXPECT_EQ(players(), kHeaderLine + line("Ann", kToday, " 701") + line("Zed", kToday, " 9"));
  std::istringstream lines(dir_.get("lock-trace"));
  long pid = 0, waited_us = -1, held_us = -1;
  ASSERT_TRUE(lines >> pid >> waited_us >> held_us);
  EXPECT_EQ(pid, ::getpid());
  EXPECT_GT(waited_us, 0);
  EXPECT_FALSE(lines >> pid) << "one lock only";
}

TEST_F(Nodes, ALockFileLeftByAKilledNodeHoldsNobody) {
  dir_.put("ZARN.dat", kHeaderLine);
  dir_.put(kLockFileName, "");
  PlayerTable ann = start("Ann");
  finish(ann, 3);
  EXPECT_EQ(players(), kHeaderLine + line("Ann", kToday, " 3"));
  EXPECT_FALSE(fs::exists(dir_.path(kLockFileName)));
}

TEST_F(Nodes, OldTemporariesOfTheDataFilesAreRemoved) {
  dir_.put("ZARN.dat", kHeaderLine);
  const std::vector<std::string> stale = {"ZARN.dat.tmpAbC123", "champion.txt.tmp000000", "ZARN.ANS.tmpzzzzzz"};
  const std::vector<std::string> kept = {"ZARN.dat.tmpYoung1", "ZARN.dat.tmpTooLong1", "ZARN.datX.tmpabcdef",
                                         "ZARN.dat.tmp-bad-1"};
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  for (const std::string& name : stale) {
    dir_.put(name, "half a file");
    fs::last_write_time(dir_.path(name), old_time);
  }
  for (const std::string& name : kept) {
    dir_.put(name, "half a file");
    if (name != "ZARN.dat.tmpYoung1") fs::last_write_time(dir_.path(name), old_time);
  }
  PlayerTable ann = start("Ann");
  finish(ann, 3);
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(dir_.path(name))) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir_.path(name))) << name;
}

TEST(LockTrace, EveryLockAppendsItsWaitWhenAsked) {
  testing::ScratchDir dir;
  const std::string trace = dir.path("trace");
  ::setenv(kLockTraceVariable, trace.c_str(), 1);
  { FileLock lock(dir.path("a.lck")); }
  { FileLock lock(dir.path("a.lck")); }
  ::unsetenv(kLockTraceVariable);
  { FileLock lock(dir.path("a.lck")); }
  const std::string text = dir.get("trace");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  EXPECT_EQ(text.rfind(std::to_string(::getpid()) + " ", 0), 0u) << text;
}

// Processes doing whole calls' updates as fast as they can on one directory:
// at the end every name holds exactly the sum of its winnings.
TEST_F(Nodes, ManyProcessesLoseNoMoney) {
  dir_.put("ZARN.dat", line("", "", ""));  // the installation's file: the first call resets it
  constexpr int kProcesses = 8;
  constexpr int kCalls = 12;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::mt19937 rng(static_cast<unsigned>(p));
      int code = 0;
      try {
        for (int call = 0; call < kCalls; ++call) {
          // Names shared by two processes too, as one caller on two lines.
          PlayerTable t = start("N" + std::to_string((p + call) % 6));
          ::usleep(rng() % 2000);
          finish(t, 10 * (p + 1));
        }
      } catch (...) {
        code = 1;
      }
      ::_exit(code);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::map<std::string, double> expected;
  for (int p = 0; p < kProcesses; ++p) {
    for (int call = 0; call < kCalls; ++call) expected["N" + std::to_string((p + call) % 6)] += 10 * (p + 1);
  }
  PlayerTable final_table = load_player_file(files_.players, "x", kToday);
  std::map<std::string, double> found;
  double last = 1e300;
  for (int s = kFirstPlayerSlot; s <= final_table.count; ++s) {
    const PlayerRow& r = final_table.rows[s];
    EXPECT_EQ(found.count(r.name), 0u) << "two rows for " << r.name;
    found[r.name] = score_value(r.score);
    EXPECT_LE(score_value(r.score), last) << "not sorted at " << r.name;
    last = score_value(r.score);
    EXPECT_EQ(r.date, kToday);
  }
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace zarn
