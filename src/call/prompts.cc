#include "call/prompts.h"

#include "call/colour_print.h"
#include "call/exits.h"
#include "call/handlers.h"
#include "codec/key_decoder.h"

namespace zarn {

void flush_and_check(Game& game) {
  // The text leaves the print state before it is sent: an end raised while
  // it goes out (the carrier check, an event) must not show it twice.
  std::string text = std::move(game.pending_text);
  game.pending_text.clear();
  if (!text.empty()) game.door.out().door_print(text);
  if (game.state.local == 0) {
    game.pending_colour.clear();
    carrier_check(game);
  }
}

void clear_and_home(Game& game) {
  game.door.out().door_clear_screen();
  game.door.out().door_new_lines(2);
}

namespace {

// A caller's cursor key arrives as ESC, "[" (or "O") and a final letter, one
// byte per read. Taken one by one, "[" and the letter would count as typed
// keys, and a left arrow ("D") would end a card game; the whole sequence is
// dropped, as the console's arrow keys are, and a plain cursor key is noted
// for the prompt that takes them.
class EscapeFilter {
 public:
  /// True when the key belongs to a cursor-key sequence and is dropped.
  bool swallow(std::string_view key) {
    cursor_ = 0;
    if (key.size() != 1) {
      state_ = kNone;
      return false;
    }
    unsigned char b = static_cast<unsigned char>(key[0]);
    switch (state_) {
      case kEscape:
        state_ = (b == '[') ? kCsi : (b == 'O') ? kSs3 : kNone;
        parameters_ = false;
        if (state_ != kNone) return true;
        break;
      case kCsi:
        // Parameters and intermediates, then one final byte.
        if (b >= 0x20 && b <= 0x3F) {
          parameters_ = true;
          return true;
        }
        state_ = kNone;
        if (b >= 0x40 && b <= 0x7E) {
          if (!parameters_) cursor_ = cursor_scan(b);
          return true;
        }
        break;
      case kSs3:
        state_ = kNone;
        if (b >= 0x40 && b <= 0x7E) {
          cursor_ = cursor_scan(b);
          return true;
        }
        break;
      case kNone:
        break;
    }
    if (b == 0x1B) state_ = kEscape;
    return false;
  }
  /// The console's scan code of the cursor key the last swallowed byte
  /// completed (ESC [ A to D, ESC O A to D), or 0.
  int cursor() const { return cursor_; }

 private:
  // The four cursor keys alone: Home, End and the function keys are none.
  static int cursor_scan(unsigned char final_byte) {
    return final_byte >= 'A' && final_byte <= 'D' ? letter_scan(final_byte) : 0;
  }

  enum State { kNone, kEscape, kCsi, kSs3 } state_ = kNone;
  bool parameters_ = false;
  int cursor_ = 0;
};

/// The console's own cursor keys: byte 0 and the scan code.
bool console_cursor_key(std::string_view key) {
  if (key.size() != 2 || key[0] != '\0') return false;
  int code = static_cast<unsigned char>(key[1]);
  return code == scan::kUp || code == scan::kDown || code == scan::kLeft || code == scan::kRight;
}

}  // namespace

std::string key_prompt(Game& game, CursorKeys cursor_keys) {
  Door& door = game.door;
  int idle_reference = game.state.minutes_left;
  int sysop_served = door.sysop_keys_served();
  EscapeFilter escapes;
  for (;;) {
    if (idle_reference - game.state.minutes_left >= 3) {
      clear_and_home(game);
      flush_and_check(game);
      flush_and_check(game);
      printColoured(game, TextColour::Yellow, "No input in 3 minutes!");
      flush_and_check(game);
      door.out().door_new_lines(1);
      flush_and_check(game);
      printColoured(game, TextColour::White, "Exiting the game...");
      flush_and_check(game);
      door.out().door_new_lines(1);
      throw ExitRequest{NoInput};
    }
    std::string key = door.read_key();
    if (door.sysop_keys_served() != sysop_served) {
      // read_key served a sysop key (a chat, a shell, a minute more): the
      // three minutes without input count from here.
      sysop_served = door.sysop_keys_served();
      follow_sysop_minutes(game);
      idle_reference = game.state.minutes_left;
    }
    if (key.empty()) {
      carrier_check(game);
      // Nothing waiting: sleep until a key arrives or the next clock event,
      // unless the minute that read_key's events just counted ends the wait.
      if (idle_reference - game.state.minutes_left < 3) door.release_time_slice();
      continue;
    }
    if (escapes.swallow(key)) {
      if (escapes.cursor() == 0 || cursor_keys == CursorKeys::kIgnored) continue;
      key = std::string{'\0', static_cast<char>(escapes.cursor())};
    }
    if (key == "\r") {
      flush_and_check(game);
      return key;
    }
    if (key.size() != 1) {
      // Extended keys are ignored, cursor keys too unless this prompt takes
      // them; those end as a typed key does, never echoed.
      if (cursor_keys == CursorKeys::kIgnored || !console_cursor_key(key)) continue;
      door.out().door_print_line("");
      return key;
    }
    char c = key[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 32 || c > 126) continue;
    std::string typed(1, c);
    if (game.echo) door.out().door_print(typed);
    door.out().door_print_line("");
    return typed;
  }
}

void press_enter_prompt(Game& game) {
  printColoured(game, TextColour::Yellow, "                         Press [");
  printColoured(game, TextColour::Red, "ENTER");
  printColoured(game, TextColour::Yellow, "] to continue...");
  key_prompt(game);
}

}  // namespace zarn
