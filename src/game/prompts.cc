#include "game/prompts.h"

#include "game/colour_print.h"
#include "game/exits.h"
#include "game/handlers.h"

namespace zarn {

void flush_and_check(Game& game) {
  if (!game.pending_text.empty()) game.door.out().door_print(game.pending_text);
  if (game.state.local == 0) {
    game.pending_colour.clear();
    carrier_check(game);
  }
  game.pending_text.clear();
}

void clear_and_home(Game& game) {
  game.door.out().door_clear_screen();
  game.door.out().door_new_lines(2);
}

std::string key_prompt(Game& game) {
  Door& door = game.door;
  int idle_reference = game.state.minutes_left;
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
      // Nothing waiting: sleep until a key arrives or the next clock event.
      door.release_time_slice();
      continue;
    }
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
