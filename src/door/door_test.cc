// The session start, the door clock, the status area and the door's own
// ends of a call, on the fakes.
#include "door/door.h"
#include "door/door_inside.h"

#include <gtest/gtest.h>

#include "testing/fakes.h"

namespace zarn {
namespace {

using testing::FakeWorld;
using testing::remote_caller;
using testing::row_text;

struct DoorFixture : ::testing::Test {
  FakeWorld world;
  Door door{world.platform};

  void start(SessionRecord r = remote_caller()) {
    door.session() = std::move(r);
    door.door_start();
  }
  // Runs `f`, which must end the call through door_exit.
  template <class F>
  void expect_call_ends(F f) {
    EXPECT_THROW(f(), CallEnded);
  }
};

TEST_F(DoorFixture, StartFillsTablesAndLabels) {
  start(remote_caller("jOHN o'BRIEN", "1", "45"));
  EXPECT_EQ(door.session().caller_name, "John O'Brien");
  EXPECT_EQ(door.text(kTextChatHello), "\r\nHello John O'Brien, this is the Sysop.\r\n");
  EXPECT_EQ(door.text(kTextCallerName), "John O'Brien");
  EXPECT_EQ(door.text(kTextBaud), "38400 BAUD (Fossil)");
  EXPECT_EQ(door.text(kTextBanner).size(), 80u);
  EXPECT_EQ(door.text(kTextBanner).substr(65, 7), " (ANSI)");
  EXPECT_EQ(door.text(kTextBanner).substr(73, 6), " (DOS)");
  EXPECT_EQ(door.setting(kIdleLimit), 120);
  EXPECT_EQ(door.setting(kStatusAttribute), 27);
  EXPECT_EQ(door.setting(kBaudColumn), 42);
  EXPECT_EQ(door.session().port_number, 1);
  EXPECT_EQ(door.session().graphics_mode, 1);
  EXPECT_EQ(door.session().local_flag, 0);
  EXPECT_EQ(inside(door).comm_type(), kCommHandedOver);
  // The start's own screen clear is all the caller gets before the game.
  EXPECT_EQ(world.line.sent, "\x1b[0m\x1b[2J");
}

TEST_F(DoorFixture, TerminalLabels) {
  struct Case {
    std::string graphics;
    std::string label;
  } cases[] = {{"1", " (ANSI)"}, {"2", "  (AVT)"}, {"3", "  (AVT)"}, {"2x", "  (AVT)"}, {"10", ""}};
  for (const Case& c : cases) {
    FakeWorld w;
    Door d{w.platform};
    d.session() = remote_caller("A B", c.graphics);
    d.door_start();
    EXPECT_EQ(d.terminal_label(), c.label) << c.graphics;
  }
}

TEST_F(DoorFixture, StatusAreaCells) {
  start();
  const Screen& s = door.screen();
  EXPECT_EQ(row_text(s, 25).substr(1, 10), "John Smith");
  EXPECT_EQ(row_text(s, 25).substr(41, 19), "38400 BAUD (Fossil)");
  EXPECT_EQ(row_text(s, 25).substr(71, 9), " 30 min. ");
  EXPECT_EQ(row_text(s, 24), door.text(kTextBanner));
  EXPECT_EQ(s.at(24, 1).attr, 27);
  EXPECT_EQ(s.at(25, 80).attr, 27);
}

TEST_F(DoorFixture, LocalModeOpensNoLine) {
  SessionRecord r = remote_caller();
  r.drop_file_type = kDropLocal;
  r.port_text = "0";
  start(r);
  EXPECT_EQ(inside(door).comm_type(), kCommNone);
  EXPECT_EQ(door.session().local_flag, 1);
  EXPECT_EQ(row_text(door.screen(), 25).substr(41, 10), "Local Mode");
  EXPECT_EQ(world.line.sent, "");
}

TEST_F(DoorFixture, AsciiCallerIsTurnedAwayAfterEnter) {
  world.caller_types("x\r", 5000);
  expect_call_ends([&] { start(remote_caller("A B", "")); });
  EXPECT_EQ(world.line.sent, "\f\fSorry, you need ANSI or AVATAR capabilities to run this door.\r\n");
  EXPECT_TRUE(world.line.input.empty());
  EXPECT_TRUE(world.line.closed);
  EXPECT_EQ(row_text(door.screen(), 25).substr(28, 21), "  Returning to BBS...");
}

TEST_F(DoorFixture, ClockFieldAndWarning) {
  start(remote_caller("A B", "1", "3"));
  // 125 seconds left shows 3 minutes; 59 seconds shows 1.
  auto field = [&] { return row_text(door.screen(), 25).substr(71, 8); };
  int64_t total_ms = static_cast<int64_t>((3 * 1092 - 18) * kMsPerTick);
  world.clock.advance_ms(total_ms - 125200);
  inside(door).session_check(0);
  EXPECT_EQ(field(), " 3 min. ");
  EXPECT_EQ(world.line.sent.find("Warning"), std::string::npos);
  world.clock.advance_ms(66500);
  world.line.sent.clear();
  inside(door).session_check(0);
  EXPECT_EQ(field(), " 1 min. ");
  EXPECT_EQ(world.line.sent, "\a\r\n\r\n**** Warning: Less than 2 minutes remaining this call.\r\n\r\n");
  world.line.sent.clear();
  inside(door).session_check(0);
  EXPECT_EQ(world.line.sent, "");  // once per call
}

TEST_F(DoorFixture, TimeLimitEndsTheCall) {
  start(remote_caller("A B", "1", "1"));
  // One minute is 1074 ticks, about 59 s; the call ends below -1 s.
  world.clock.advance_ms(59000);
  world.line.sent.clear();
  inside(door).session_check(0);
  world.clock.advance_ms(1400);
  inside(door).session_check(0);  // about -1.4 s rounds to -1: not yet
  world.clock.advance_ms(250);
  expect_call_ends([&] { inside(door).session_check(0); });
  const std::string want = "\a\r\n\r\n**** Time Limit Exceeded. Call Back Tomorrow ****\r\n\r\n";
  EXPECT_EQ(world.line.sent.substr(0, want.size()), want);
  EXPECT_EQ(row_text(door.screen(), 24).substr(69, 10), "Exceeded  ");
  EXPECT_EQ(world.line.dtr, (std::vector<bool>{false, true}));
}

TEST_F(DoorFixture, MidnightKeepsTheClockEven) {
  world.clock.set_time(23, 59, 0);
  start(remote_caller("A B", "1", "30"));
  int before = door.minutes_left();
  world.clock.advance_ms(5 * 60 * 1000);  // five minutes, past midnight
  EXPECT_EQ(door.minutes_left(), before - 5);
  EXPECT_EQ(door.call_clock().state().midnight_correction, kTicksPerDay);
  world.clock.advance_ms(60 * 1000);
  EXPECT_EQ(door.minutes_left(), before - 6);
  EXPECT_EQ(door.call_clock().state().midnight_correction, kTicksPerDay);
}

// A start tick ahead of the present is the sysop's gift, not midnight; a
// wall clock set back an hour is no time at all. Both once ended the call.
TEST_F(DoorFixture, OnlyARunBackOfMostOfADayIsMidnight) {
  start(remote_caller("A B", "1", "30"));
  world.clock.advance_ms(10 * 1000);
  world.alt_key(scan::kAltEquals);
  world.alt_key(scan::kAltEquals);
  inside(door).sysop_poll();
  inside(door).sysop_poll();
  EXPECT_NO_THROW(inside(door).session_check(0));
  EXPECT_EQ(door.call_clock().state().midnight_correction, 0);
  EXPECT_EQ(door.minutes_left(), 31);
  EXPECT_GT(door.seconds_left(), 30 * 60 + 60);
  world.clock.shift_wall_ms(-3600 * 1000);
  EXPECT_NO_THROW(inside(door).session_check(0));
  EXPECT_EQ(door.call_clock().state().midnight_correction, 0);
  EXPECT_EQ(door.minutes_left(), 31);
}

// Alt-= and Alt-minus held down at a monitor: the time stops where the
// counters would overflow (UBSan caught the start tick once), and the keys
// past the bound are taken and change nothing.
TEST_F(DoorFixture, SysopTimeKeysStopAtTheCountersBound) {
  // 1966000 minutes: 2146871982 ticks, 611665 short of the int32 limit,
  // room for 566 minutes of 1080 ticks.
  start(remote_caller("A B", "1", "1966000"));
  const int before = door.seconds_left();
  for (int i = 0; i < 600; ++i) {
    world.alt_key(scan::kAltEquals);
    inside(door).sysop_poll();
  }
  EXPECT_EQ(door.sysop_minutes(), 566);
  EXPECT_EQ(door.seconds_left(), before + static_cast<int>((566 * 1080 * 10 + 91) / 182));
  EXPECT_NO_THROW(inside(door).session_check(0));

  // Taking time: the call ends once none is left, long before the bound.
  FakeWorld w;
  Door d{w.platform};
  d.session() = remote_caller("A B", "1", "30");
  d.door_start();
  EXPECT_THROW(
      for (int i = 0; i < 100; ++i) {
        w.alt_key(scan::kAltMinus);
        inside(d).sysop_poll();
        inside(d).session_check(0);
      },
      CallEnded);
  EXPECT_LE(d.sysop_minutes(), -30);
  EXPECT_GE(d.sysop_minutes(), -32);
}

// Summer time moves the wall clock an hour, and the caller's time runs on
// as if nothing had happened: in spring, 45 minutes left at 01:59:40 and
// the clock on to 03:00 twenty seconds later (the call once ended there,
// unsaved); in autumn, back to 01:00 at 02:00 (the clock field once showed
// an hour too many).
TEST(DoorClock, SummerTimeTakesNoTimeAndGivesNone) {
  struct Case {
    const char* name;
    int h, m, s, minutes;
    int64_t change_after_ms, change_ms;
    const char* wall_after;  // the wall clock ten minutes in
  };
  const Case cases[] = {
      {"spring", 1, 59, 40, 45, 20000, 3600000, "03:09:40"},
      {"autumn", 1, 55, 0, 60, 300000, -3600000, "01:05:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWorld world;
    Door door{world.platform};
    world.clock.set_time(c.h, c.m, c.s);
    world.clock.shift_wall_at(world.clock.now_ms + c.change_after_ms, c.change_ms);
    door.session() = remote_caller("A B", "1", std::to_string(c.minutes));
    door.door_start();
    for (int step = 0; step < 60; ++step) {
      world.clock.advance_ms(10000);
      ASSERT_NO_THROW(inside(door).session_check(0)) << "ended after " << (step + 1) * 10 << " s";
    }
    EXPECT_EQ(world.clock.time_text(), c.wall_after);
    EXPECT_EQ(door.minutes_left(), c.minutes - 10);
    EXPECT_EQ(row_text(door.screen(), 25).substr(71), " " + std::to_string(c.minutes - 10) + " min. ");
    EXPECT_EQ(world.line.sent.find("Warning"), std::string::npos);
  }
}

// A key wait that sees the clock jump an hour ahead is not an hour idle.
TEST_F(DoorFixture, SummerTimeIsNoIdleTime) {
  world.clock.set_time(1, 59, 40);
  start();
  world.line.sent.clear();
  world.clock.shift_wall_at(world.clock.now_ms + 20000, 3600000);
  world.caller_types("x", 60000);
  EXPECT_NO_THROW(inside(door).wait_for_key());
  EXPECT_EQ(world.line.sent, "");
  EXPECT_EQ(world.clock.time_text(), "03:00:40");
}

TEST_F(DoorFixture, ChatPauseCostsNoTime) {
  start(remote_caller("A B", "1", "30"));
  world.clock.advance_ms(10 * 60 * 1000 + 5000);
  inside(door).pause_clock();
  EXPECT_EQ(door.call_clock().state().saved_minutes, 20);
  inside(door).session_check(0);
  EXPECT_EQ(row_text(door.screen(), 25).substr(71, 9), " Paused  ");  // cut at column 80
  world.clock.advance_ms(5 * 60 * 1000);
  inside(door).resume_clock();
  EXPECT_EQ(door.seconds_left(), 1200);
  EXPECT_EQ(door.minutes_left(), 20);
}

TEST_F(DoorFixture, NoWarningWhenSwitchedOff) {
  start(remote_caller("A B", "1", "1"));
  door.set_door_setting(kTimeWarning, 0);
  world.line.sent.clear();
  inside(door).session_check(0);
  EXPECT_EQ(world.line.sent, "");
}

TEST_F(DoorFixture, IdleLimitWarnsThenHangsUp) {
  start();
  world.line.sent.clear();
  int64_t t0 = world.clock.now_ms;
  expect_call_ends([&] { inside(door).wait_for_key(); });
  const std::string& sent = world.line.sent;
  size_t warn = sent.find("**** Warning - User inactivity timeout in 30 seconds.");
  size_t end = sent.find("**** User inactivity timeout, Hanging Up...");
  ASSERT_NE(warn, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  EXPECT_LT(warn, end);
  EXPECT_EQ(sent.substr(warn - 5, 5), "\a\r\n\r\n");
  EXPECT_EQ(world.line.dtr, (std::vector<bool>{false, true}));
  // 121 units of 18 ticks, then the 54-tick wait and the 55-tick hang-up.
  double secs = (world.clock.now_ms - t0) / 1000.0;
  EXPECT_GT(secs, 120 * 18 * kMsPerTick / 1000.0);
  EXPECT_LT(secs, (123 * 18 + 54 + 55) * kMsPerTick / 1000.0);
}

TEST_F(DoorFixture, IdleAcrossMidnightTakesTheSameTime) {
  world.clock.set_time(23, 59, 30);
  start();
  int64_t t0 = world.clock.now_ms;
  expect_call_ends([&] { inside(door).wait_for_key(); });
  double secs = (world.clock.now_ms - t0) / 1000.0;
  EXPECT_GT(secs, 120 * 18 * kMsPerTick / 1000.0);
  EXPECT_LT(secs, (123 * 18 + 54 + 55) * kMsPerTick / 1000.0);
}

// A clock set back (the end of summer time) is not midnight: the wait
// goes on instead of taking a day for idle.
TEST_F(DoorFixture, IdleClockSetBackIsNoMidnight) {
  start();
  world.line.sent.clear();
  IdleWatch back;
  back.start = back.now = 40000;
  back.now -= 200;
  EXPECT_NO_THROW(inside(door).idle_check(back));
  EXPECT_EQ(world.line.sent, "");
  IdleWatch midnight;
  midnight.start = 87390 - 10;
  midnight.now = 115;  // 125 units on, past midnight
  expect_call_ends([&] { inside(door).idle_check(midnight); });
}

TEST_F(DoorFixture, HangUpInLocalModeDropsNoLine) {
  SessionRecord r = remote_caller();
  r.drop_file_type = kDropLocal;
  start(r);
  inside(door).hang_up();
  EXPECT_TRUE(world.line.dtr.empty());
  EXPECT_EQ(row_text(door.screen(), 25).substr(32, 14), " Hanging Up...");
  EXPECT_EQ(row_text(door.screen(), 25).substr(0, 32), std::string(32, ' '));
  expect_call_ends([&] { door.door_exit(); });
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(row_text(door.screen(), row), std::string(80, ' '));
}

// A call without a line leaves a chat once the console reports the BBS's
// hang-up signal, and the sysop's poll then ends the call, instead of both
// waiting for the caller's clock.
TEST_F(DoorFixture, WithoutALineALostConsoleEndsAChat) {
  world.line.comm_type = kCommNone;
  SessionRecord r = remote_caller();
  r.port_text = "0";
  start(r);
  ASSERT_EQ(inside(door).comm_type(), kCommNone);
  const int64_t started = world.clock.now_ms;
  world.console.gone = true;
  try {
    inside(door).sysop_chat();
  } catch (const CallEnded&) {
  }
  EXPECT_LT(world.clock.now_ms - started, 5000);  // not the caller's 30 minutes
  expect_call_ends([&] { inside(door).sysop_poll(); });
  EXPECT_LT(world.clock.now_ms - started, 5000);
}

TEST_F(DoorFixture, DoorExitResetsColoursAndClosesTheLine) {
  start();
  world.line.sent.clear();
  door.out().door_set_colour(14, 1);
  expect_call_ends([&] { door.door_exit(); });
  EXPECT_EQ(world.line.sent.substr(world.line.sent.size() - 4), "\x1b[0m");
  EXPECT_EQ(inside(door).terminal().attribute(), 7);
  EXPECT_TRUE(world.line.closed);
  EXPECT_TRUE(world.line.dtr.empty());  // the BBS keeps the caller
}

TEST_F(DoorFixture, StatusWriteCutsAtColumn80) {
  start();
  inside(door).status_write("ABCDEFGHIJ", 25, 75, 31);
  EXPECT_EQ(row_text(door.screen(), 25).substr(74), "ABCDEF");
  inside(door).status_write("X", 26, 1, 31);  // off the screen: nothing
  inside(door).status_write("Y", 1, 81, 31);
}

}  // namespace
}  // namespace zarn
