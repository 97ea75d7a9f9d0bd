// Whole calls with the caller's terminal asked (--charset=auto): a screen of
// 24 rows shows every screen of the call as the top rows of the 25-row one,
// and the set the terminal answered with is the set of the whole call.
#include <gtest/gtest.h>

#include <cstdio>

#include "codec/terminal_answers.h"
#include "game/call_log_line.h"
#include "game/test_support.h"
#include "records/call_log.h"

namespace zarn::testing {
namespace {

/// The caller's terminal on the fake line: an emulator of its rows fed every
/// write the door makes, and a snapshot of its screen after each.
struct CallerTerminal {
  LocalTerminal term;
  std::vector<Screen> screens;
  std::vector<int> screen_of;  ///< for each snapshot, the clears before its write
  int clears = 0;
  explicit CallerTerminal(int rows) { term.local_terminal_init(rows); }
  void take(std::string_view bytes) {
    screen_of.push_back(clears);
    term.local_display(bytes);
    screens.push_back(term.screen());
    for (size_t at = bytes.find("\x1b[2J"); at != std::string_view::npos; at = bytes.find("\x1b[2J", at + 1)) ++clears;
  }
};

/// One whole call through every screen: the title, the statistics, both pages
/// of the instructions, the score list, the card table with a few moves, the
/// end of the game, a second game, the menu and the closing lines. The terminal answers that
/// it draws code page 437 on a screen of `rows`; rows 0: the terminal is not
/// asked, as today.
CallerTerminal whole_call(int rows, int terminal_rows) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  WholeCall call;
  CallerTerminal terminal(terminal_rows);
  call.world.line.on_send = [&terminal](std::string_view bytes) { terminal.take(bytes); };
  if (rows > 0) {
    call.door.set_charset(Charset::kCp437, true);
    call.keys("\x1b[1;4R\x1b[" + std::to_string(rows) + ";80R", 5);
  }
  int64_t at = 1000;
  for (const char* key : {"\r", "\r", "3", "\r", "\r", "2", "\r", "1", "6", "4", "8", " ", "\r", "D", "Y", "6", "D", "N", "Y", "\r"}) {
    call.keys(key, at);
    at += 1000;
  }
  EXPECT_TRUE(call.run());
  EXPECT_EQ(call.door.outcome().end, CallEnd::kEndOfPlay);
  return terminal;
}

/// The cells of the top 24 rows that differ between two calls, after every
/// write, and the screens (from one clear to the next) where any did.
struct Difference {
  long cells = 0;
  int screens = 0;
};
Difference compare(const CallerTerminal& a, const CallerTerminal& b) {
  EXPECT_EQ(a.screens.size(), b.screens.size());
  Difference d;
  int last_screen = -1;
  for (size_t i = 0; i < std::min(a.screens.size(), b.screens.size()); ++i) {
    for (int row = 1; row <= 24; ++row) {
      for (int col = 1; col <= kScreenCols; ++col) {
        if (a.screens[i].at(row, col) == b.screens[i].at(row, col)) continue;
        ++d.cells;
        if (a.screen_of[i] != last_screen) ++d.screens;
        last_screen = a.screen_of[i];
      }
    }
  }
  return d;
}

TEST(ShortScreen, EveryScreenOf24RowsIsTheTopOfThe25RowOne) {
  const CallerTerminal on25 = whole_call(25, 25);
  const CallerTerminal on24 = whole_call(24, 24);
  ASSERT_GT(on25.clears, 10);
  const Difference asked = compare(on24, on25);
  EXPECT_EQ(asked.cells, 0);
  // Today's bytes on the same 24-row screen: the card table scrolls it.
  const Difference today = compare(whole_call(0, 24), whole_call(0, 25));
  EXPECT_GT(today.cells, 0);
  std::printf("80x24 against 80x25 over %d screens (%zu writes): %ld cells differ; unasked %ld cells in %d screens\n",
              on24.clears, on24.screens.size(), asked.cells, today.cells, today.screens);
}

TEST(ShortScreen, TwentyFiveRowsOrNoAnswerSendTodaysBytes) {
  auto sent = [](const char* answers) {
    ScratchDir dir(kEnterDir);
    seed_usual(dir);
    WholeCall call;
    call.door.set_charset(Charset::kCp437, true);
    if (*answers) call.keys(answers, 5);
    call.keys("\r", 2000);
    call.keys("\r1", 3000);
    call.keys("D", 4000);
    call.keys("N", 5000);
    EXPECT_TRUE(call.run());
    return call.sent().substr(kTerminalQuestion.size());
  };
  // The call as today, starting when the question's wait ends (the deck is
  // shuffled by the time of day).
  auto today = [](int64_t waited_ms) {
    ScratchDir dir(kEnterDir);
    seed_usual(dir);
    WholeCall call;
    call.world.clock.advance_ms(waited_ms);
    call.keys("\r", 2000);
    call.keys("\r1", 3000);
    call.keys("D", 4000);
    call.keys("N", 5000);
    EXPECT_TRUE(call.run());
    return call.sent();
  };
  EXPECT_EQ(sent("\x1b[1;4R\x1b[25;80R"), today(5));
  EXPECT_EQ(sent("\x1b[1;4R\x1b[50;132R"), today(5));
  EXPECT_EQ(sent(""), today(1500));
  EXPECT_NE(sent("\x1b[1;4R\x1b[24;80R"), today(5));
}

TEST(AskedCall, AUtf8TerminalGetsUtf8AndTheLogSaysWhatWasFound) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  WholeCall call(remote("Jos\u00e9 M\u00fcller"));
  call.door.set_charset(Charset::kCp437, true);
  call.keys("\x1b[7;1R\x1b[24;80R", 5);
  call.keys("\r\r\r4", 1000);
  ASSERT_TRUE(call.run());
  const std::string after = call.sent().substr(kTerminalQuestion.size());
  EXPECT_TRUE(valid_utf8(after));
  EXPECT_NE(after.find("Jos\u00e9 M\u00fcller"), std::string::npos);
  EXPECT_NE(dir.get("ZARN.dat").find("\"Jos\x82 M\x81ller\""), std::string::npos) << dir.get("ZARN.dat");
  ASSERT_EQ(log_call(call.door, 2, call.elapsed_ms()), std::nullopt);
  EXPECT_NE(dir.get(kCallLogName).find(" | utf8 80x24 | Jos\x82 M\x81ller\n"), std::string::npos)
      << dir.get(kCallLogName);
}

}  // namespace
}  // namespace zarn::testing
