// Whole calls of the real door, 25 at once on one working directory, each
// caller on a socket pair as a BBS hands a node's caller over: new callers,
// returning ones, some playing a game and some leaving at the menu. Every
// caller must end with one row holding the money the caller's screen showed.
// Not a timing test: the lock waits are reported, not judged.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "codec/money.h"
#include "platform/clock_real.h"
#include "records/bulletins.h"
#include "records/call_log.h"
#include "records/champion.h"
#include "records/player_file.h"
#include "testing/door_call.h"
#include "testing/drop_files.h"
#include "testing/scratch_dir.h"


namespace zarn {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kNodes = 25;
constexpr auto kWaveLimit = std::chrono::seconds(25);

std::string today_text() { return RealClock().date_text(); }

// The account as the card table last showed it: the money text printed at
// row 8, column 21 after every payment.
double last_account_shown(const std::string& out) {
  const std::string go = "\x1B[8;21H";
  double account = -1;
  for (std::size_t at = out.find(go); at != std::string::npos; at = out.find(go, at + 1)) {
    std::size_t p = at + go.size();
    while (p < out.size() && out[p] == '\x1B') {  // colour codes before the text
      std::size_t m = out.find('m', p);
      if (m == std::string::npos) return account;
      p = m + 1;
    }
    if (p >= out.size() || out[p] != '$') continue;
    std::string digits;
    for (++p; p < out.size() && (std::isdigit(static_cast<unsigned char>(out[p])) || out[p] == ','); ++p) {
      if (out[p] != ',') digits += out[p];
    }
    if (!digits.empty()) account = std::stod(digits);
  }
  return account;
}

enum class Plan { kPlay, kQuit };

// One node's caller, driven as a person would: Enter at every "Press
// [ENTER]", the menu choice, a few moves at the card table, D, N, N.
struct Caller {
  std::string name;
  Plan plan = Plan::kPlay;
  double money_before = 0;  ///< the row's money before this call (0 for a new caller)
  std::string keys;         ///< moves at the card table

  std::unique_ptr<testing::DoorCall> door;
  std::string out;  ///< what the caller has received
  std::size_t mark = 0;  ///< prompts are looked for after this point
  enum Step { kBeforeMenu, kAtTable, kPlayAgain, kScores, kLeaving, kEnded } step = kBeforeMenu;
  int status = -1;

  bool seen(const std::string& what, std::size_t* at = nullptr) const {
    std::size_t p = out.find(what, mark);
    if (at) *at = p;
    return p != std::string::npos;
  }
  void send(const std::string& bytes, std::size_t after) {
    mark = after;
    door->send(bytes);
  }
  // Answers the prompt that has appeared, if any.
  void advance() {
    std::size_t at = 0;
    if (step == kBeforeMenu) {
      std::size_t enter = std::string::npos, menu = std::string::npos;
      seen("to continue...", &enter);
      seen(" of your choice: ", &menu);
      if (menu != std::string::npos && (enter == std::string::npos || menu < enter)) {
        send(plan == Plan::kPlay ? "1" : "4", menu);
        step = plan == Plan::kPlay ? kAtTable : kLeaving;
      } else if (enter != std::string::npos) {
        send("\r", enter + 1);
      }
    } else if (step == kAtTable && seen("Your account = ", &at)) {
      send(keys + "D", at + 1);
      step = kPlayAgain;
    } else if (step == kPlayAgain && seen("WISH TO PLAY AGAIN?", &at)) {
      send("N", at + 1);
      step = kScores;
    } else if (step == kScores && seen("see the score's", &at)) {
      send("N", at + 1);
      step = kLeaving;
    }
  }
  std::string where() const {
    static const char* names[] = {"before the menu", "at the table", "play again", "scores", "leaving", "ended"};
    return name + " (" + names[step] + "), last bytes: " + out.substr(out.size() > 300 ? out.size() - 300 : 0);
  }
};

class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!work_.copy_starter_data()) GTEST_SKIP() << "ZARN_SOURCE_DIR not set (run through ctest)";
    binary_ = testing::door_binary();
    if (::access(binary_.c_str(), X_OK) != 0) GTEST_SKIP() << binary_ << " is not built";
    trace_ = work_.path("lock-waits");
  }

  void start(Caller& c, int node) {
    const std::string dir = "node" + std::to_string(node);
    work_.put(dir + "/DOOR.SYS", testing::door_sys(c.name));
    // No console: the door runs as a node a BBS starts in the background.
    c.door = std::make_unique<testing::DoorCall>(
        binary_, std::vector<std::string>{dir + "/DOOR.SYS"}, work_.dir().string(),
        std::vector<std::pair<std::string, std::string>>{
            {"DOOR_LINE", "stdio"}, {"DOOR_CONSOLE", "none"}, {"ZARN_LOCK_TRACE", trace_}},
        work_.path(dir + "/stderr"));
    ASSERT_TRUE(c.door->started());
  }

  // All callers at once, until every door has ended or the time is up.
  void run_wave(std::vector<Caller>& callers) {
    for (std::size_t i = 0; i < callers.size(); ++i) start(callers[i], static_cast<int>(i + 1));
    const auto deadline = Clock::now() + kWaveLimit;
    for (;;) {
      std::vector<pollfd> fds;
      for (Caller& c : callers) {
        if (c.door->exited()) continue;
        fds.push_back({c.door->caller_fd(), POLLIN, 0});
        fds.push_back({c.door->console_fd(), POLLIN, 0});
      }
      if (fds.empty()) break;
      if (Clock::now() > deadline) {
        for (Caller& c : callers) {
          if (!c.door->exited()) ADD_FAILURE() << "call did not end in time: " << c.where();
        }
        break;
      }
      ::poll(fds.data(), fds.size(), 100);
      for (Caller& c : callers) {
        if (c.door->exited()) continue;
        c.door->pump(0);
        if (c.door->caller_received() != c.out.size()) {
          // Only the bytes that came since the last round (the tail keeps far
          // more than one round brings).
          const std::string& tail = c.door->caller_tail();
          const std::size_t fresh = std::min<std::size_t>(c.door->caller_received() - c.out.size(), tail.size());
          c.out.append(tail, tail.size() - fresh, fresh);
          c.advance();
        }
      }
    }
    for (Caller& c : callers) {
      c.status = c.door->wait_exit(5000);
      c.step = Caller::kEnded;
    }
  }

  // What every call must have left, read back from the files.
  void check_files(const std::vector<Caller>& callers, const std::map<std::string, double>& others,
                   const std::string& day_before, const std::string& day_after) {
    for (const Caller& c : callers) {
      EXPECT_EQ(c.status, 0) << c.name;
      EXPECT_NE(c.out.find("Closing the Door"), std::string::npos) << c.where();
    }
    EXPECT_FALSE(work_.has("ZARN.Err")) << "an error trap ran";
    const std::string bytes = work_.get("ZARN.dat");
    const PlayerTable table = parse_player_file(bytes, "", day_before);
    std::map<std::string, int> rows;
    for (int s = kFirstPlayerSlot; s <= table.count; ++s) {
      const PlayerRow& r = table.rows[s];
      ++rows[r.name];
      if (s > kFirstPlayerSlot) {
        EXPECT_GE(score_value(table.rows[s - 1].score), score_value(r.score)) << "not sorted at " << r.name;
      }
    }
    for (const Caller& c : callers) {
      ASSERT_EQ(rows[c.name], 1) << c.name << " in\n" << bytes;
      const PlayerRow& r = table.rows[find_player(table, c.name)];
      double expected = c.money_before;
      if (c.plan == Plan::kPlay) {
        expected = last_account_shown(c.out);
        EXPECT_GE(expected, c.money_before) << c.where();
      }
      EXPECT_EQ(score_value(r.score), expected) << c.name;
      EXPECT_TRUE(r.date == day_before || r.date == day_after) << c.name << " " << r.date;
    }
    for (const auto& [name, money] : others) {
      ASSERT_EQ(rows[name], 1) << name;
      EXPECT_EQ(score_value(table.rows[find_player(table, name)].score), money) << name;
    }
    EXPECT_EQ(static_cast<std::size_t>(table.count - 1), callers.size() + others.size());
    // The last update wrote the bulletins from the table as merged, and the
    // best score ever saved is the all-time champion.
    const Champion champion = load_champion_file(work_.path("champion.txt"));
    EXPECT_EQ(score_value(champion.score), score_value(table.rows[kFirstPlayerSlot].score));
    EXPECT_EQ(work_.get("ZARNSCOR.ASC"), ascii_bulletin(table));
    check_call_log(callers);
  }

  // Every call of the wave has its one whole line at the end of the shared
  // log, with its end and the account it found and left.
  void check_call_log(const std::vector<Caller>& callers) {
    std::istringstream in(work_.get(kCallLogName));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    logged_calls_ += callers.size();
    ASSERT_EQ(lines.size(), logged_calls_) << "a line lost or split";
    std::map<std::string, std::string> by_name;
    for (std::size_t i = lines.size() - callers.size(); i < lines.size(); ++i) {
      const std::string& line = lines[i];
      const std::size_t name_at = line.rfind(" | ");
      ASSERT_NE(name_at, std::string::npos) << line;
      EXPECT_TRUE(by_name.emplace(line.substr(name_at + 3), line.substr(0, name_at)).second) << line;
    }
    auto whole = [](double money) { return std::to_string(static_cast<long long>(money)); };
    for (const Caller& c : callers) {
      ASSERT_EQ(by_name.count(c.name), 1u) << c.name;
      const std::string& fields = by_name[c.name];
      const double after = c.plan == Plan::kPlay ? last_account_shown(c.out) : c.money_before;
      const std::string tail = std::string(c.plan == Plan::kPlay ? "end of play" : "menu quit") + " | ";
      EXPECT_NE(fields.find(" | " + tail), std::string::npos) << fields;
      EXPECT_TRUE(fields.ends_with(" | " + whole(c.money_before) + " -> " + whole(after) + " | cp437")) << fields;
    }
  }

  void report_lock_waits() {
    std::ifstream in(trace_);
    long long longest = 0, total = 0, count = 0, pid = 0, waited = 0, held = 0, longest_held = 0, total_held = 0;
    while (in >> pid >> waited >> held) {
      longest = std::max(longest, waited);
      longest_held = std::max(longest_held, held);
      total += waited;
      total_held += held;
      ++count;
    }
    const long long n = std::max(count, 1LL);
    std::cout << "lock: " << count << " updates; waited slowest " << longest << " us, mean " << total / n
              << " us; held longest " << longest_held << " us, mean " << total_held / n << " us\n";
    RecordProperty("slowest_lock_wait_us", std::to_string(longest));
    EXPECT_GT(count, 0);
  }

  testing::ScratchDir work_;  ///< the nodes' shared working directory
  std::string binary_, trace_;
  std::size_t logged_calls_ = 0;  ///< lines the call log should hold by now
};

std::string name_of(int n) { return "Caller " + std::string(n < 10 ? "0" : "") + std::to_string(n); }

// Moves that pay now and then: removals, column steps and a deal.
std::string moves_for(int n) {
  static const char* patterns[] = {" 6 6 6 \r 6 6 6 ", "6 6 6 6 ", " \r \r 6 6 ", "6 \r6 \r6 \r6 "};
  return patterns[n % 4];
}

TEST_F(LoadTest, TwentyFiveCallsAtOnceLoseNothing) {
  const auto t0 = Clock::now();
  // Wave 1 on the starter files: 25 new callers, and the month's first call
  // (the header is empty) makes the monthly reset while the others wait.
  std::vector<Caller> first(kNodes);
  for (int i = 0; i < kNodes; ++i) {
    first[i].name = name_of(i + 1);
    first[i].plan = i % 5 == 4 ? Plan::kQuit : Plan::kPlay;
    first[i].keys = moves_for(i);
  }
  std::string day_before = today_text();
  run_wave(first);
  std::string day_after = today_text();
  check_files(first, {}, day_before, day_after);
  if (HasFailure()) return;

  // Wave 2: 18 of them come back (some play again, some only look in), 7
  // are new; the other 7 of wave 1 keep their rows untouched.
  std::map<std::string, double> money;
  for (const Caller& c : first) money[c.name] = c.plan == Plan::kPlay ? last_account_shown(c.out) : 0;
  std::vector<Caller> second(kNodes);
  std::map<std::string, double> others = money;
  for (int i = 0; i < kNodes; ++i) {
    Caller& c = second[i];
    c.name = i < 18 ? name_of(i + 1) : name_of(i + 8);
    c.money_before = money.count(c.name) ? money[c.name] : 0;
    others.erase(c.name);
    c.plan = i % 3 == 2 ? Plan::kQuit : Plan::kPlay;
    c.keys = moves_for(i + 1);
  }
  day_before = today_text();
  run_wave(second);
  day_after = today_text();
  check_files(second, others, day_before, day_after);
  report_lock_waits();
  std::cout << "two waves of " << kNodes << " calls took "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count() << " ms\n";
}

}  // namespace
}  // namespace zarn
