// The game's watches: the carrier check, the minute timer, the status bar.
#include "game/handlers.h"

#include <gtest/gtest.h>

#include "game/exits.h"
#include "game/test_support.h"

namespace zarn::testing {
namespace {

std::string cells(const Screen& s, int row, int col, int n) { return row_text(s, row).substr(col - 1, n); }

TEST(MinuteTick, DrawsTheMinutesOnTheConsoleAndPutsTheCursorBack) {
  GameWorld w;
  w.door.out().door_goto(10, 30);
  w.door.out().door_print("abc");
  w.door.screen_write().cell(10, 33).attr = 0x1E;
  const std::string sent = w.world.line.sent;
  minute_tick(w.game);
  EXPECT_EQ(w.game.state.minutes_left, 27);
  EXPECT_EQ(cells(w.door.screen(), 24, 76, 5), " 27  ");
  for (int c = 76; c <= 80; ++c) EXPECT_EQ(w.door.screen().at(24, c).attr, 0x4F) << c;
  EXPECT_EQ(w.door.screen().cursor_row, 10);
  EXPECT_EQ(w.door.screen().cursor_col, 33);
  EXPECT_TRUE(w.door.screen().cursor_shown);
  EXPECT_EQ(w.game.console.attribute(), 0x1E);
  EXPECT_EQ(w.world.line.sent, sent) << "the caller sees nothing of it";
}

// The timer runs at the door's safe points, once for every 60 seconds.
TEST(MinuteTick, TimerTrapCountsWholeMinutes) {
  GameWorld w;
  arm_event_traps(w.game);
  w.world.clock.advance_ms(59999);
  check_event_traps(w.game);
  EXPECT_EQ(w.game.state.minutes_left, 28);
  w.world.clock.advance_ms(1);
  check_event_traps(w.game);
  EXPECT_EQ(w.game.state.minutes_left, 27);
  w.world.clock.advance_ms(125000);  // a long step: two ticks at once
  w.door.out().door_print("x");      // the door's output runs the traps
  EXPECT_EQ(w.game.state.minutes_left, 25);
}

// The timer counts the minutes that pass, whatever the wall clock does:
// summer time starting does not run it on an hour, nor its end hold it back,
// and midnight neither stops it nor runs it on a day.
TEST(MinuteTick, SummerTimeAndMidnightMoveTheTimerNeitherWay) {
  struct Case {
    int hour, minute;
    int64_t change_ms;
  };
  for (Case c : {Case{1, 59, 3600000LL}, Case{1, 59, -3600000LL}, Case{23, 59, 0}}) {
    SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute) + " " + std::to_string(c.change_ms));
    GameWorld w(false, 120);  // room for a timer run on by an hour
    w.world.clock.set_time(c.hour, c.minute, 0);
    arm_event_traps(w.game);
    w.world.clock.shift_wall_at(w.world.clock.now_ms + 65000, c.change_ms);
    for (int step = 0; step < 12; ++step) {
      w.world.clock.advance_ms(15000);
      ASSERT_NO_THROW(check_event_traps(w.game)) << "after " << (step + 1) * 15 << " s";
    }
    EXPECT_EQ(w.game.state.minutes_left, 120 - 3);
  }
}

TEST(MinuteTick, LastMinuteEndsTheCallForTime) {
  for (bool local : {false, true}) {
    GameWorld w(local, 1);
    w.type("\r");
    try {
      minute_tick(w.game);
      FAIL() << "the call went on";
    } catch (const ExitRequest& e) {
      EXPECT_EQ(e.reason, TimeLimit);
    }
    std::string screen;
    for (int r = 1; r <= 23; ++r) screen += w.row(r);
    // In local play only the Enter prompt shows.
    EXPECT_EQ(screen.find("Time Limit has been Exceeded!") != std::string::npos, !local) << local;
    EXPECT_NE(screen.find("Press [ENTER] to continue..."), std::string::npos) << local;
  }
}

// Each trap is held off only inside its own handler: F10 still works while
// the time limit waits for Enter, and the timer runs on inside F10's texts.
TEST(MinuteTick, F10StillWorksAtTheTimeLimitsEnterPrompt) {
  GameWorld w(false, 1);
  arm_event_traps(w.game);
  w.world.console_key(std::string("\0\x44", 2), false, 65000);
  w.world.clock.advance_ms(60000);
  try {
    check_event_traps(w.game);
    FAIL() << "the call went on";
  } catch (const ExitRequest& e) {
    EXPECT_EQ(e.reason, SysopReturn);
  }
  EXPECT_FALSE(w.game.in_timer);
  EXPECT_FALSE(w.game.in_f10);
}

TEST(StatusBar, GameBarOnTheConsolesBottomRows) {
  struct Case {
    bool local;
    std::string row24;
  };
  const std::string t = "ZARN KROW! Version # 1.4";
  std::string remote_row(80, ' '), local_row(80, ' ');
  remote_row.replace(1, 10, "John Smith");
  local_row.replace(1, 5, "SYSOP");
  for (std::string* r : {&remote_row, &local_row}) r->replace(26, t.size(), t);
  remote_row.replace(59, 2, "{}");
  local_row.replace(59, 7, "{Local}");
  remote_row.replace(75, 4, " 28 ");
  local_row.replace(75, 4, " 28 ");
  for (const Case& c : {Case{false, remote_row}, Case{true, local_row}}) {
    GameWorld w(c.local);
    w.door.set_door_setting(kStatusAttribute, 79);  // as the game's start-up sets it
    if (c.local) w.game.state.connection_text = "Local";
    status_bar(w.game);
    const Screen& s = w.door.screen();
    EXPECT_EQ(row_text(s, 24), c.row24);
    // From column 72 on the door's own clock field is written over it at
    // the first output that follows.
    EXPECT_EQ(row_text(s, 25).substr(0, 71), std::string(55, ' ') + "[F10]=Return to ");
    for (int col = 1; col <= 80; ++col) {
      EXPECT_EQ(s.at(24, col).attr, 0x4F) << col;
      EXPECT_EQ(s.at(25, col).attr, 0x4F) << col;
    }
    EXPECT_EQ(w.door.text(kTextBanner), std::string(28, ' ') + t + std::string(10, ' ') + " (ANSI)" + " (DOS)");
    EXPECT_EQ(s.cursor_row, 1);
    EXPECT_EQ(s.cursor_col, 1);
    EXPECT_TRUE(s.cursor_shown);
    EXPECT_EQ(inside(w.door).terminal().attribute(), 0x0E) << "the game's colour is yellow";
  }
}

TEST(CarrierCheck, LostCarrierEndsTheCallOnce) {
  GameWorld w;
  carrier_check(w.game);  // carrier present: nothing happens
  w.world.line.carrier_lost_at = w.world.clock.now_ms;
  try {
    carrier_check(w.game);
    FAIL() << "the call went on";
  } catch (const ExitRequest& e) {
    EXPECT_EQ(e.reason, CarrierLost);
  }
  EXPECT_EQ(w.row(4), std::string("Carrier Dropped !!!") + std::string(61, ' '));
  EXPECT_EQ(w.game.state.local, 1);
  carrier_check(w.game);  // the exit sequence's checks stay quiet
}

// Without a line the player is at the console: in local play, and with
// "/LOCAL", which the game takes as remote (local flag 0).
TEST(CarrierCheck, WithoutALineTheConsoleIsWatched) {
  for (int game_local : {1, 0}) {
    GameWorld w(true);
    w.game.state.local = game_local;
    carrier_check(w.game);
    w.world.console.gone = true;
    EXPECT_THROW(carrier_check(w.game), ExitRequest) << game_local;
    carrier_check(w.game);  // once only
  }
}

TEST(SysopReturn, F10AtASafePointEndsTheCallUnsaved) {
  GameWorld w;
  arm_event_traps(w.game);
  w.world.console_key(std::string("\0\x44", 2));
  try {
    w.door.out().door_print("x");
    FAIL() << "F10 was not seen";
  } catch (const ExitRequest& e) {
    EXPECT_EQ(e.reason, SysopReturn);
  }
  const std::string text = without_escapes(w.world.line.sent);
  EXPECT_TRUE(in_order(text, {"\r\n\r\n", "Sysop has requested that you return to Test BBS\r\n",
                              "               Closing the Door and Returning to Test BBS\r\n",
                              "                    Please Wait...\r\n"}))
      << text;
}

// An event that ends the call in the middle of a print abandons that print:
// the handler's screen does not show the interrupted text.
TEST(SysopReturn, InterruptedPrintIsNotShownAgain) {
  GameWorld w;
  arm_event_traps(w.game);
  w.world.console_key(std::string("\0\x44", 2));
  EXPECT_THROW(printColoured(w.game, TextColour::Yellow, 5, 10, "interrupted"), ExitRequest);
  EXPECT_EQ(w.world.line.sent.find("interrupted"), std::string::npos);
}

}  // namespace
}  // namespace zarn::testing
