// A node killed (SIGKILL, no chance to clean up) at random moments while it
// rewrites the data files: every file is then whole, the old version or the
// new one, and the next call reads it and saves again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "codec/money.h"
#include "platform/files/file_lock.h"
#include "records/bulletins.h"
#include "records/champion.h"
#include "records/player_file.h"
#include "records/record_update.h"
#include "records/sequential.h"
#include "testing/scratch_dir.h"

namespace zarn {
namespace {

namespace fs = std::filesystem;

constexpr char kToday[] = "04-15-2024";
const std::vector<std::string> kDataFiles = {"ZARN.dat", "champion.txt", "ZARN.ANS", "ZARN.ASC", "ZARN.html"};

std::string line(const std::string& name, const std::string& date, const std::string& score) {
  return format_quoted_line({name, date, score});
}

using Snapshot = std::map<std::string, std::string>;

class KilledWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    alarm(240);  // a hang here must fail the test, not the whole run
    files_ = files_in(dir_);
  }
  void TearDown() override { alarm(0); }

  static RecordFiles files_in(const testing::ScratchDir& dir) {
    RecordFiles f;
    f.players = dir.path("ZARN.dat");
    f.champion = dir.path("champion.txt");
    f.ansi_bulletin = dir.path("ZARN.ANS");
    f.ascii_bulletin = dir.path("ZARN.ASC");
    return f;
  }
  // The data files as a state: the player table, its champion and bulletins.
  static void write_state(const RecordFiles& f, const PlayerTable& t, const Champion& c) {
    write_player_file(f.players, t);
    write_champion_file(f.champion, c);
    write_bulletins(f.ansi_bulletin, f.ascii_bulletin, t, c);
  }
  static Snapshot snapshot(const testing::ScratchDir& dir) {
    Snapshot s;
    for (const std::string& name : kDataFiles) s[name] = dir.get(name);
    return s;
  }
  // Names in the directory that are not data files: what killed writers left.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_.path(""))) {
      const std::string name = e.path().filename().string();
      if (std::find(kDataFiles.begin(), kDataFiles.end(), name) == kDataFiles.end()) out.push_back(name);
    }
    return out;
  }
  // Every file is one of the versions, exactly; returns which (0 or 1 per file).
  void expect_whole(const Snapshot& old_state, const Snapshot& new_state, int run) {
    for (const std::string& name : kDataFiles) {
      const std::string now = dir_.get(name);
      EXPECT_TRUE(now == old_state.at(name) || now == new_state.at(name)) << name << " in run " << run << ":\n" << now;
      if (now == new_state.at(name) && now != old_state.at(name)) ++new_files_;
    }
    for (const std::string& name : leftovers()) {
      // A temporary of the atomic rewrite, or the lock of a killed holder.
      bool temp = false;
      for (const std::string& data : kDataFiles) temp = temp || name.rfind(data + ".tmp", 0) == 0;
      EXPECT_TRUE(temp || name == kLockFileName) << name;
      if (temp) temps_left_.insert(name);
    }
  }
  // Kills the child `delay` after it was started.
  static void kill_after(pid_t child, std::chrono::microseconds delay) {
    ::usleep(static_cast<useconds_t>(delay.count()));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
  }

  testing::ScratchDir dir_;
  RecordFiles files_;
  int new_files_ = 0;
  std::set<std::string> temps_left_;  ///< every temporary a kill left behind
};

PlayerTable table_of(const std::string& bytes) { return parse_player_file(bytes, "", kToday); }

const std::string kHeaderLine = line("Old Champ", "04-01-2024", " 3000");

// A writer that rewrites all four files over and over, between two states of
// different sizes, killed anywhere in that loop.
TEST_F(KilledWriter, RewritesLeaveEveryFileOldOrNew) {
  const PlayerTable t0 = table_of(kHeaderLine + line("Ann", "04-01-2024", " 995") + line("Bob", "04-02-2024", " 10"));
  const PlayerTable t1 = table_of(kHeaderLine + line("Ann", kToday, " 1005") + line("Bob", "04-02-2024", " 10") +
                                  line("A much longer name than the others", kToday, " 5"));
  const Champion c0{"Max", "01-01-2020", " 1000"}, c1{"Ann", kToday, " 1005"};
  testing::ScratchDir scratch;
  const RecordFiles scratch_files = files_in(scratch);
  write_state(scratch_files, t1, c1);
  const Snapshot s1 = snapshot(scratch);
  write_state(files_, t0, c0);
  const Snapshot s0 = snapshot(dir_);

  std::mt19937 rng(2024);
  constexpr int kRuns = 100;
  for (int run = 0; run < kRuns; ++run) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never returns into the test runner, whatever happens.
      try {
        for (int i = 0;; ++i) {
          if (i % 2 == 0)
            write_state(files_, t1, c1);
          else
            write_state(files_, t0, c0);
        }
      } catch (...) {
      }
      ::_exit(1);
    }
    kill_after(child, std::chrono::microseconds(rng() % 4000));
    expect_whole(s0, s1, run);
    // The next call reads what is there.
    EXPECT_NO_THROW(load_player_file(files_.players, "ann", kToday)) << run;
    EXPECT_NO_THROW(load_champion_file(files_.champion)) << run;
  }
  std::cout << "rewrite loop: " << kRuns << " kills, " << new_files_ << " files found new, " << temps_left_.size()
            << " temporaries left behind\n";
  EXPECT_FALSE(temps_left_.empty()) << "no kill landed inside a rewrite";
}

// The record update itself (lock, reread, rewrite of the four files), killed
// at a random moment of its run; then the next call runs its own update.
TEST_F(KilledWriter, RecordUpdateKilledAnywhereLeavesFilesTheNextCallReads) {
  const std::string old_players = kHeaderLine + line("Ann", "04-01-2024", " 995") + line("Bob", "04-02-2024", " 10");
  const Champion old_champion{"Max", "01-01-2020", " 1000"};
  auto seed = [&](const testing::ScratchDir& dir, const RecordFiles& f) {
    dir.put("ZARN.dat", old_players);
    write_champion_file(f.champion, old_champion);
    write_bulletins(f.ansi_bulletin, f.ascii_bulletin, table_of(old_players), old_champion);
  };
  // One node's call: Ann wins 10 and beats the all-time champion, so that
  // every one of the four files changes.
  auto call = [](const RecordFiles& f, double won) {
    PlayerTable t = load_player_file(f.players, "Ann", kToday);
    Champion all_time = load_champion_file(f.champion);
    t.account += won;
    save_player_records(t, all_time, kToday, f);
  };

  testing::ScratchDir scratch;
  const RecordFiles scratch_files = files_in(scratch);
  seed(scratch, scratch_files);
  const auto t0 = std::chrono::steady_clock::now();
  call(scratch_files, 10);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  const Snapshot new_state = snapshot(scratch);
  seed(dir_, files_);
  const Snapshot old_state = snapshot(dir_);
  ASSERT_NE(new_state.at("champion.txt"), old_state.at("champion.txt"));

  std::mt19937 rng(77);
  constexpr int kRuns = 100;
  int stale_locks = 0;
  for (int run = 0; run < kRuns; ++run) {
    seed(dir_, files_);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        call(files_, 10);
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    // The fork and the child's start cost about as much again as the update.
    kill_after(child, std::chrono::microseconds(rng() % (3 * took.count() + 1000)));
    expect_whole(old_state, new_state, run);
    if (fs::exists(dir_.path(kLockFileName))) ++stale_locks;

    // The next call: it reads the files, waits for no lock, saves, and a
    // player file saved without its champion is made good by that save.
    PlayerTable next = load_player_file(files_.players, "Ann", kToday);
    ASSERT_TRUE(next.account == 995 || next.account == 1005) << next.account;
    const double before = next.account;
    Champion all_time = load_champion_file(files_.champion);
    next.account += 1;
    save_player_records(next, all_time, kToday, files_);
    EXPECT_EQ(load_player_file(files_.players, "Ann", kToday).account, before + 1);
    EXPECT_EQ(load_champion_file(files_.champion).score, before + 1 > 1000 ? score_text(before + 1) : " 1000");
    EXPECT_FALSE(fs::exists(dir_.path(kLockFileName))) << run;
  }
  std::cout << "record update (" << took.count() << " us): " << kRuns << " kills, " << new_files_
            << " files found new, " << temps_left_.size() << " temporaries and " << stale_locks
            << " lock files left behind\n";

  // What the killed writers left is taken away by the first update that finds
  // it old enough; nothing else in the directory is touched.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::minutes(2);
  for (const std::string& name : leftovers()) fs::last_write_time(dir_.path(name), old_time);
  call(files_, 1);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  for (const std::string& name : kDataFiles) EXPECT_TRUE(fs::exists(dir_.path(name))) << name;
}

}  // namespace
}  // namespace zarn
