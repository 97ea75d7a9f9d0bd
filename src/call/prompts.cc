#include "call/prompts.h"

#include "call/colour_print.h"
#include "call/exits.h"
#include "call/handlers.h"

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
// dropped, as the console's arrow keys are.
class EscapeFilter {
 public:
  /// True when the key belongs to a cursor-key sequence and is dropped.
  bool swallow(std::string_view key) {
    if (key.size() != 1) {
      state_ = kNone;
      return false;
    }
    unsigned char b = static_cast<unsigned char>(key[0]);
    switch (state_) {
      case kEscape:
        state_ = (b == '[') ? kCsi : (b == 'O') ? kSs3 : kNone;
        if (state_ != kNone) return true;
        break;
      case kCsi:
        // Parameters and intermediates, then one final byte.
        if (b >= 0x20 && b <= 0x3F) return true;
        state_ = kNone;
        if (b >= 0x40 && b <= 0x7E) return true;
        break;
      case kSs3:
        state_ = kNone;
        if (b >= 0x40 && b <= 0x7E) return true;
        break;
      case kNone:
        break;
    }
    if (b == 0x1B) state_ = kEscape;
    return false;
  }

 private:
  enum State { kNone, kEscape, kCsi, kSs3 } state_ = kNone;
};

}  // namespace

std::string key_prompt(Game& game) {
  Door& door = game.door;
  int idle_reference = game.state.minutes_left;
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
    if (key.empty()) {
      carrier_check(game);
      // Nothing waiting: sleep until a key arrives or the next clock event,
      // unless the minute that read_key's events just counted ends the wait.
      if (idle_reference - game.state.minutes_left < 3) door.release_time_slice();
      continue;
    }
    if (escapes.swallow(key)) continue;
    if (key == "\r") {
      flush_and_check(game);
      return key;
    }
    if (key.size() != 1) continue;  // extended keys are ignored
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
