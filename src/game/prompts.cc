#include "game/prompts.h"

#include "codec/keys.h"
#include "game/colour_print.h"
#include "game/exits.h"
#include "game/handlers.h"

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
  for (;;) {
    // Three of the game's minutes without input end the game: a limit of
    // its own beside the door's idle limit of 120 units (door/call_clock.h),
    // kept apart on purpose.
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
    std::optional<ConsoleKey> read = door.read_key();
    if (door.sysop_keys_served() != sysop_served) {
      // read_key served a sysop key (a chat, a shell, a minute more): the
      // three minutes without input count from here.
      sysop_served = door.sysop_keys_served();
      follow_sysop_minutes(game);
      idle_reference = game.state.minutes_left;
    }
    if (!read) {
      carrier_check(game);
      // Nothing waiting: sleep until a key arrives or the next clock event,
      // unless the minute that read_key's events just counted ends the wait.
      if (idle_reference - game.state.minutes_left < 3) door.release_time_slice();
      continue;
    }
    // A caller's cursor key comes decoded by the door, as the console's.
    const std::string& key = read->text;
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
