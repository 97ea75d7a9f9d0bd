// The sysop keys at the game's key waits: every key at the main menu, the
// card table and the score question, through whole calls on the fakes.
#include <gtest/gtest.h>

#include "call/test_support.h"

namespace zarn::testing {
namespace {

// The key comes while the prompt has waited two and a half minutes (two of
// the game's minutes gone); a chat lasts five, and the caller types half a
// minute after it, past the third minute the prompt waited in all.
constexpr int64_t kKeyAfterMs = 150000;
constexpr int64_t kChatMs = 5 * 60000;
constexpr int64_t kAfterChatMs = 40000;

// Where the sysop presses the key: the caller types `before` at once, the
// key comes once the caller's screen shows `marker`, and `after` is what the
// caller types then to finish the call from that prompt.
struct Place {
  const char* name;
  const char* before;
  const char* marker;
  const char* after;
  const char* finished;  ///< what the caller reads once `after` has acted
  bool saved_before;     ///< the records were saved before the key came
};
const Place kPlaces[] = {
    {"menu", "\r\r", "of your choice: ", "4", "Updating Records...", false},
    {"card table", "\r\r1", "TO MOVE A CARD TO EMPTY SPACE", "DNN", "See you tomorrow...", false},
    {"score question", "\r\r1DN", "Do you wish to see the score's (Y) / N : ", "N", "See you tomorrow...", true},
};

// How a key leaves the call.
enum class Outcome {
  kGoesOn,       ///< the call goes on at the same prompt
  kHangsUp,      ///< door end with DTR dropped, nothing saved
  kBackToBbs,    ///< door end with the line up, nothing saved
  kSysopReturn,  ///< F10: the game's "return to the BBS", nothing saved
};

struct Key {
  const char* name;
  int scan;  ///< Alt key scan code, or 0 for F10
  Outcome outcome;
  int32_t clock_shift;  ///< ticks the door clock's start moves
  int game_minutes;     ///< the game's minutes the console shows last
};
// The game starts the call at 28 of the 30 minutes; two are gone when the
// key comes.
const Key kKeys[] = {
    {"Alt-C", scan::kAltC, Outcome::kGoesOn, 0, 25},
    {"Alt-J", scan::kAltJ, Outcome::kGoesOn, 0, 26},
    {"Alt-minus", scan::kAltMinus, Outcome::kGoesOn, -1080, 25},
    {"Alt-=", scan::kAltEquals, Outcome::kGoesOn, 1080, 27},
    {"Alt-Q", 16, Outcome::kGoesOn, 0, 26},  // no sysop key: taken and dropped
    {"Alt-H", scan::kAltH, Outcome::kHangsUp, 0, 26},
    {"Alt-R", scan::kAltR, Outcome::kBackToBbs, 0, 26},
    {"Alt-X", scan::kAltX, Outcome::kBackToBbs, 0, 26},
    {"F10", 0, Outcome::kSysopReturn, 0, 26},
};

// The minute field the game writes at row 24, column 76, in every state the
// console went through: the lowest and the last.
std::pair<int, int> game_minutes_shown(const WholeCall& call) {
  int lowest = 99, last = 99;
  for (const auto& [row, t] : call.console_log) {
    if (row != 24) continue;
    try {
      last = std::stoi(t.substr(75, 4));
      lowest = std::min(lowest, last);
    } catch (...) {
    }
  }
  return {lowest, last};
}

TEST(SysopKeysAtPrompts, EveryKeyAtTheMenuTheCardTableAndTheScoreQuestion) {
  for (const Place& place : kPlaces) {
    for (const Key& key : kKeys) {
      SCOPED_TRACE(std::string(key.name) + " at the " + place.name);
      ScratchDir dir(kEnterDir);
      seed_usual(dir);
      WholeCall call;
      call.keys(place.before);
      bool pressed = false;
      int32_t start_tick = 0;
      int64_t pressed_at = 0;
      // The caller's whole screen when the key came, and as the chat left it.
      std::vector<std::string> screen_before, screen_after_chat;
      auto caller_rows = [](WholeCall& c) {
        std::vector<std::string> rows;
        for (int r = 1; r <= kScreenRows; ++r) rows.push_back(row_text(c.door.out().caller_screen().screen(), r));
        return rows;
      };
      bool chat_seen = false;
      call.on_print = [&](WholeCall& c) {
        chat_seen = chat_seen || c.door.in_chat();
        if (c.door.in_chat()) screen_after_chat = caller_rows(c);
        if (!chat_seen) screen_before = caller_rows(c);
        if (pressed || c.sent().find(place.marker) == std::string::npos) return;
        pressed = true;
        start_tick = c.door.call_clock().state().start_tick;
        pressed_at = c.elapsed_ms() + kKeyAfterMs;
        FakeWorld& w = c.world;
        if (key.scan == 0) {
          w.console_key(std::string("\0\x44", 2), false, kKeyAfterMs);
        } else {
          w.alt_key(key.scan, kKeyAfterMs);
        }
        int64_t resume_ms = kKeyAfterMs + 1000;
        if (key.scan == scan::kAltC) {
          // The sysop types, the caller answers, and ESC ends it minutes later.
          w.console_key("h", false, kKeyAfterMs + 500);
          w.console_key("i", false, kKeyAfterMs + 500);
          w.caller_types("yo", kKeyAfterMs + 1000);
          w.console_key("\x1b", false, kKeyAfterMs + kChatMs);
          resume_ms = kKeyAfterMs + kChatMs + kAfterChatMs;
        }
        w.caller_types(place.after, resume_ms);
      };
      ASSERT_TRUE(call.run());
      ASSERT_TRUE(pressed);
      const std::string text = call.text();
      const std::string players = place.saved_before ? players_after_john() : usual_players();
      switch (key.outcome) {
        case Outcome::kGoesOn:
          EXPECT_TRUE(in_order(text, {place.marker, place.finished, "Closing the Door"})) << text;
          EXPECT_EQ(dir.get("ZARN.dat"), players_after_john());
          EXPECT_EQ(text.find("No input in 3 minutes!"), std::string::npos);
          // (The chat's end starts the door clock afresh.)
          if (key.scan != scan::kAltC) {
            EXPECT_EQ(call.door.call_clock().state().start_tick - start_tick, key.clock_shift);
          }
          break;
        case Outcome::kHangsUp:
          EXPECT_EQ(call.world.line.dtr, (std::vector<bool>{false, true}));
          [[fallthrough]];
        case Outcome::kBackToBbs:
          EXPECT_EQ(text.find("Closing the Door"), std::string::npos) << "a door end, not the game's";
          // At once, but for the hang-up's 55 ticks with DTR down.
          EXPECT_LT(call.elapsed_ms() - pressed_at, 4000);
          EXPECT_TRUE(call.console_showed("Returning to BBS..."));
          EXPECT_EQ(dir.get("ZARN.dat"), players);
          if (key.outcome == Outcome::kBackToBbs) {
            EXPECT_TRUE(call.world.line.dtr.empty());
          }
          break;
        case Outcome::kSysopReturn:
          EXPECT_TRUE(
              in_order(text, {place.marker, "Sysop has requested that you return to Test BBS", "Closing the Door"}));
          EXPECT_EQ(dir.get("ZARN.dat"), players);
          break;
      }
      // The game's own minutes follow the sysop's time keys.
      EXPECT_EQ(game_minutes_shown(call).second, key.game_minutes);
      if (key.scan == scan::kAltC) {
        EXPECT_TRUE(in_order(text, {place.marker, "Sysop Chat Mode Entered...", "Hello John Smith, this is the Sysop.",
                                    "hi", "yo", "Sysop Chat Mode Ended.", place.finished}))
            << text;
        EXPECT_TRUE(call.console_showed(" Paused "));
        // The chat's end gave the caller's screen back as it stood.
        EXPECT_EQ(screen_after_chat, screen_before);
        // The caller's clock stood still: the game, which starts the call at
        // 28 of the 30 minutes, counted none of the five the chat took, and
        // the three minutes without input count from the chat's end.
        EXPECT_EQ(game_minutes_shown(call).first, 25);
      }
      if (key.scan == scan::kAltJ) {
        EXPECT_EQ(call.world.shells, 1);
        EXPECT_TRUE(in_order(text, {place.marker, "The Sysop has shelled to DOS...",
                                    "The Sysop has Returned from DOS, Thanks for Waiting!", place.finished}));
      }
    }
  }
}

// Inside a chat only the chat's keys count: an F10 there is dropped, and the
// call goes on at the menu once the chat is over.
TEST(SysopKeysAtPrompts, F10InsideAChatIsDropped) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  WholeCall call;
  call.keys("\r\r");
  call.world.alt_key(scan::kAltC, 1000);
  // Typed together: the chat shows the "h", and the F10 waits behind it.
  call.world.console_key("h", false, 2000);
  call.f10(2000);
  call.world.console_key("\x1b", false, 3000);
  call.keys("4", 4000);
  ASSERT_TRUE(call.run());
  const std::string text = call.text();
  EXPECT_TRUE(in_order(text, {"Sysop Chat Mode Entered...", "Sysop Chat Mode Ended.", "Updating Records..."})) << text;
  EXPECT_EQ(text.find("Sysop has requested"), std::string::npos);
  EXPECT_EQ(dir.get("ZARN.dat"), players_after_john());
}

// A caller who hangs up during a chat keeps the record: the chat ends and
// the prompt it was opened from takes the loss as the game's carrier end.
TEST(SysopKeysAtPrompts, CarrierLostInAChatSavesTheRecord) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  WholeCall call;
  call.keys("\r\r");
  call.world.alt_key(scan::kAltC, 1000);
  call.world.line.carrier_lost_at = call.start_ms + 20000;
  ASSERT_TRUE(call.run());
  EXPECT_EQ(call.elapsed_ms(), 20000);
  EXPECT_TRUE(call.console_showed("Carrier Dropped !!!"));
  EXPECT_TRUE(call.console_showed("Updating Records..."));
  EXPECT_EQ(dir.get("ZARN.dat"), players_after_john());
}

}  // namespace
}  // namespace zarn::testing
