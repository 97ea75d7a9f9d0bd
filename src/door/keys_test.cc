// Key input and the sysop's keys, chat and shell, on the fakes.
#include <gtest/gtest.h>

#include "door/door.h"
#include "door/door_inside.h"
#include "testing/fakes.h"

namespace zarn {
namespace {

using testing::FakeWorld;
using testing::remote_caller;
using testing::row_text;

struct KeysFixture : ::testing::Test {
  FakeWorld world;
  Door door{world.platform};
  /// read_key's key as text, "" for nothing.
  std::string read() {
    std::optional<ConsoleKey> key = door.read_key();
    return key ? key->text : "";
  }
  void SetUp() override {
    door.session() = remote_caller();
    door.door_start();
    world.line.sent.clear();
  }
};

TEST_F(KeysFixture, ConsoleKeyComesFirst) {
  world.caller_types("c");
  world.console_key("k");
  EXPECT_EQ(read(), "k");
  EXPECT_EQ(read(), "c");
  EXPECT_EQ(read(), "");
}

TEST_F(KeysFixture, ExtendedConsoleKeysAreTwoBytesAndCallerKeysOneAtATime) {
  world.console_key(std::string("\0\x48", 2));
  EXPECT_EQ(read(), std::string("\0\x48", 2));
  // The caller's cursor key comes decoded, as the console's: the ESC is a
  // key of its own (the Escape key), the rest of the sequence the arrow.
  world.caller_types("\x1b[A");
  EXPECT_EQ(read(), "\x1b");
  EXPECT_EQ(read(), std::string("\0\x48", 2));
  EXPECT_EQ(read(), "");
}

// Every wait that polls read_key serves the sysop keys: the Alt key is
// acted on and gives nothing, the keys behind it stay in order, and the
// carrier is left to the caller of read_key (the game saves the record).
TEST_F(KeysFixture, ReadKeyServesAnAltKeyAndGivesNothing) {
  int32_t start = door.call_clock().state().start_tick;
  world.alt_key(scan::kAltEquals);
  world.console_key("k");
  world.caller_types("c");
  world.line.carrier_lost_at = world.clock.now_ms;
  EXPECT_EQ(read(), "");
  EXPECT_EQ(door.call_clock().state().start_tick, start + 1080);
  EXPECT_EQ(door.sysop_keys_served(), 1);
  EXPECT_EQ(read(), "k");
  EXPECT_EQ(read(), "c");
  world.alt_key(scan::kAltR);
  EXPECT_THROW(door.read_key(), CallEnded);
  EXPECT_TRUE(world.line.dtr.empty());
}

TEST_F(KeysFixture, GetKeySleepsUntilAKeyArrives) {
  world.caller_types("z", 30000);
  int64_t t0 = world.clock.now_ms;
  EXPECT_EQ(inside(door).get_key().text, "z");
  EXPECT_EQ(world.clock.now_ms - t0, 30000);
  // About one wake-up a second, never a busy loop.
  EXPECT_LE(world.waiter.waits, 40);
  EXPECT_GT(world.line.flushes, 0);
}

TEST_F(KeysFixture, KeyWaitingTakesNothing) {
  world.caller_types("q");
  EXPECT_EQ(inside(door).key_waiting(), 1);
  EXPECT_EQ(inside(door).key_waiting(), 1);
  EXPECT_EQ(read(), "q");
  EXPECT_EQ(inside(door).key_waiting(), 0);
}

TEST_F(KeysFixture, FlushInputDropsBothSides) {
  world.caller_types("abc");
  world.console_key("x");
  inside(door).flush_input();
  EXPECT_EQ(read(), "");
  EXPECT_EQ(world.line.purges, 1);
}

TEST_F(KeysFixture, CarrierLossInTheWaitEndsTheCall) {
  int64_t lost_at = world.clock.now_ms + 10000;
  world.line.carrier_lost_at = lost_at;
  EXPECT_THROW(inside(door).wait_for_key(), CallEnded);
  // The carrier-loss message stands for 18 ticks, then the door ends.
  EXPECT_GE(world.clock.now_ms - lost_at, 18 * kMsPerTick - 1);
  EXPECT_LT(world.clock.now_ms - lost_at, 18 * kMsPerTick + 100);
  EXPECT_TRUE(world.line.closed);
  EXPECT_TRUE(world.line.dtr.empty());
}

TEST_F(KeysFixture, AltHHangsUp) {
  world.alt_key(scan::kAltH);
  EXPECT_THROW(inside(door).wait_for_key(), CallEnded);
  EXPECT_EQ(world.line.dtr, (std::vector<bool>{false, true}));
}

TEST_F(KeysFixture, AltRAndAltXObeyTheExitSetting) {
  door.set_door_setting(kExitKeysOn, 0);
  world.alt_key(scan::kAltR);
  world.alt_key(scan::kAltX, 50);
  world.caller_types("k", 100);
  inside(door).wait_for_key();  // both taken and dropped
  EXPECT_EQ(read(), "k");
  door.set_door_setting(kExitKeysOn, 1);
  world.alt_key(scan::kAltX);
  EXPECT_THROW(inside(door).wait_for_key(), CallEnded);
  EXPECT_TRUE(world.line.dtr.empty());
}

TEST_F(KeysFixture, AltMinusAndEqualsMoveTheClock) {
  int32_t start = door.call_clock().state().start_tick;
  world.alt_key(scan::kAltMinus);
  inside(door).sysop_poll();
  EXPECT_EQ(door.call_clock().state().start_tick, start - 1080);
  world.alt_key(scan::kAltEquals);
  world.alt_key(scan::kAltEquals);
  inside(door).sysop_poll();
  inside(door).sysop_poll();
  EXPECT_EQ(door.call_clock().state().start_tick, start + 1080);
  door.set_door_setting(kClockRunning, 0);  // paused, as in a chat: no effect
  world.alt_key(scan::kAltMinus);
  inside(door).sysop_poll();
  EXPECT_EQ(door.call_clock().state().start_tick, start + 1080);
}

TEST_F(KeysFixture, PlainConsoleKeysStayForReadKey) {
  world.console_key("a");
  inside(door).sysop_poll();
  EXPECT_EQ(read(), "a");
}

TEST_F(KeysFixture, ShellTellsTheCallerAndComesBack) {
  world.alt_key(scan::kAltJ);
  inside(door).sysop_poll();
  EXPECT_EQ(world.shells, 1);
  const std::string told =
      "\r\n\r\nThe Sysop has shelled to DOS...\r\n"
      "\r\n\r\nThe Sysop has Returned from DOS, Thanks for Waiting!\r\n\r\n";
  EXPECT_EQ(world.line.sent.substr(0, told.size()), told);
  // Then the caller's screen of before comes back, drawn afresh.
  EXPECT_EQ(world.line.sent.substr(told.size(), 8), "\x1b[0m\x1b[2J");
  EXPECT_EQ(door.setting(kShellOrChatDone), 1);
  EXPECT_FALSE(inside(door).in_shell());
}

struct ChatFixture : KeysFixture {
  // Schedules the chat and its keys; the console's ESC ends it.
  void chat(const std::vector<std::pair<bool, std::string>>& keys) {
    world.alt_key(scan::kAltC);
    int64_t t = 10;
    for (auto& [console, k] : keys) {
      if (console)
        world.console_key(k, false, t);
      else
        world.caller_types(k, t);
      t += 10;
    }
    world.console_key("\x1b", false, t);
    inside(door).sysop_poll();
  }
  std::string typed() {
    // What follows the greeting, up to the closing text.
    const std::string& s = world.line.sent;
    size_t a = s.find("this is the Sysop.\r\n\r\n") + 22;
    size_t b = s.find("\r\n\r\nSysop Chat Mode Ended.");
    return s.substr(a, b - a);
  }
};

TEST_F(ChatFixture, FramesAndPausesTheClock) {
  world.clock.advance_ms(60000);
  int before = door.minutes_left();
  world.alt_key(scan::kAltC);
  world.console_key("\x1b", false, 5 * 60 * 1000);
  inside(door).sysop_poll();
  EXPECT_EQ(world.line.sent.substr(0, 33), "\f\r\n\r\nSysop Chat Mode Entered...\r\n");
  EXPECT_NE(world.line.sent.find("Hello John Smith, this is the Sysop.\r\n\r\n"), std::string::npos);
  EXPECT_NE(world.line.sent.find("\r\n\r\nSysop Chat Mode Ended.\r\n\r\n"), std::string::npos);
  EXPECT_EQ(door.minutes_left(), before);
  EXPECT_EQ(door.setting(kInChat), 0);
  EXPECT_EQ(door.setting(kClockRunning), 1);
}

// The call goes on where it was: the caller's screen of before the chat is
// drawn again (its rows 24 and 25 too, which the sysop's view has no room for),
// and the sysop view's cells come back; a plain-ASCII caller keeps the chat.
TEST_F(ChatFixture, TheEndGivesTheScreenBack) {
  for (int graphics : {1, 2, 0}) {
    SCOPED_TRACE(graphics);
    door.session().graphics_mode = graphics;
    door.out().set_graphics_mode(graphics);
    door.out().door_clear_screen();
    door.out().door_set_colour(14, 1);
    door.out().door_goto(5, 10);
    door.out().door_print("board");
    door.out().door_goto(24, 3);
    door.out().door_print("bottom");
    door.out().door_goto(7, 20);
    const Screen view = door.screen();
    const std::string caller = testing::row_text(door.out().caller_screen().screen(), 24);
    const uint8_t attribute = inside(door).terminal().attribute();
    world.line.sent.clear();
    chat({{true, "h"}, {true, "i"}});
    const std::string& sent = world.line.sent;
    const std::string end = "Sysop Chat Mode Ended.\r\n\r\n";
    const std::string after = sent.substr(sent.find(end) + end.size());
    if (graphics == 0) {
      EXPECT_EQ(after, "");
      bool shown = false;
      for (int row = 1; row <= 23; ++row)
        shown = shown || testing::row_text(door.screen(), row).find("Sysop Chat Mode Ended.") != std::string::npos;
      EXPECT_TRUE(shown);
      continue;
    }
    EXPECT_EQ(after.substr(0, 1), graphics == 1 ? "\x1b" : "\f");
    EXPECT_NE(after.find("board"), std::string::npos);
    EXPECT_NE(after.find("bottom"), std::string::npos);
    EXPECT_EQ(testing::row_text(door.out().caller_screen().screen(), 24), caller);
    for (int row = 1; row <= 23; ++row)
      EXPECT_EQ(testing::row_text(door.screen(), row), testing::row_text(view, row)) << row;
    EXPECT_EQ(door.screen().at(5, 10).attr, view.at(5, 10).attr);
    EXPECT_EQ(inside(door).terminal().attribute(), attribute);
    EXPECT_EQ(door.out().caller_screen().cursor_row(), 7);
    EXPECT_EQ(door.out().caller_screen().cursor_col(), 20);
  }
}

// A lost carrier ends the chat without its closing text; the door's own
// wait that opened it then ends the call through the carrier-loss exit.
TEST_F(ChatFixture, CarrierLostEndsTheChatAndTheWaitEndsTheCall) {
  world.alt_key(scan::kAltC);
  world.line.carrier_lost_at = world.clock.now_ms + 5000;
  EXPECT_THROW(inside(door).wait_for_key(), CallEnded);
  EXPECT_NE(world.line.sent.find("Sysop Chat Mode Entered..."), std::string::npos);
  EXPECT_EQ(world.line.sent.find("Sysop Chat Mode Ended."), std::string::npos);
  EXPECT_EQ(door.setting(kInChat), 0);
  EXPECT_TRUE(world.line.dtr.empty());
}

TEST_F(ChatFixture, BothSidesTypeAndCallerEscIsIgnored) {
  chat({{true, "h"},
        {true, "i"},
        {false, "\x1b"},
        {false, "y"},
        {true, "\r"},
        {true, "\b"},
        {false, "o"},
        {false, "\b"},
        {false, "\b"}});
  EXPECT_EQ(typed(), "hiy\r\no\b \b");
}

// A caller's cursor keys are keys, not text: the chat once showed an
// up-arrow as "[A". Whole or a byte at a time, CSI or SS3, with parameters.
TEST_F(ChatFixture, CallerCursorKeysAreNotEchoed) {
  chat({{false, "a"},
        {false, "\x1b[A"},
        {false, "\x1b"},
        {false, "O"},
        {false, "D"},
        {false, "\x1b[1;5C"},
        {false, "b"}});
  EXPECT_EQ(typed(), "ab");
}

TEST_F(ChatFixture, WrapCarriesTheLastWord) {
  std::string line = std::string(74, 'a') + " worl";
  std::vector<std::pair<bool, std::string>> keys;
  for (char c : line) keys.push_back({false, std::string(1, c)});
  keys.push_back({false, "d"});
  chat(keys);
  EXPECT_EQ(typed(), line + "\b \b\b \b\b \b\b \b\r\nworld");
}

TEST_F(ChatFixture, NoBlankMeansNoWrap) {
  std::vector<std::pair<bool, std::string>> keys;
  for (int i = 0; i < 80; ++i) keys.push_back({true, "x"});
  keys.push_back({true, "y"});
  chat(keys);
  EXPECT_EQ(typed(), std::string(80, 'x') + "y");
}

TEST_F(ChatFixture, AltCInsideAChatDoesNothing) {
  world.alt_key(scan::kAltC);
  world.alt_key(scan::kAltC, 10);
  world.console_key("\x1b", false, 20);
  inside(door).sysop_poll();
  EXPECT_EQ(world.line.sent.find("Sysop Chat Mode Entered"), world.line.sent.rfind("Sysop Chat Mode Entered"));
}

}  // namespace
}  // namespace zarn
