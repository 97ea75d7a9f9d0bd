/*
 * Sorts the caller's table in place, then prints a ruled heading and one line per player, pausing
 * for Enter after each 21st line and once more at the end. The pages follow one another without
 * clearing the screen.
 */
#include "call/score_list.h"

#include "game/colour_print.h"
#include "game/prompts.h"
#include "records/bulletins.h"

namespace zarn {

void show_score_list(Game& game, PlayerTable& table) {
  game.door.set_activity("score list");
  using C = TextColour;
  DoorOutput& out = game.door.out();
  sort_players(table);
  clear_and_home(game);
  flush_and_check(game);
  const std::string hashes(79, '#');
  printColoured(game, C::Yellow, hashes);
  flush_and_check(game);
  out.door_new_lines(1);
  printColoured(game, C::White, std::string(28, ' ') + "ZARN KROW SCORES");
  flush_and_check(game);
  out.door_new_lines(1);
  printColoured(game, C::Yellow, hashes);
  flush_and_check(game);
  out.door_new_lines(1);
  printColoured(game, C::Blue, "        Name                        Score            Last Played");
  flush_and_check(game);
  out.door_new_lines(1);
  // table.count is the last used slot, header row included, so three players fill slots 2 to 4 and
  // show as positions 1 to 3. With no players the loop is skipped.
  for (int slot = kFirstPlayerSlot, position = 1; slot <= table.count; ++slot, ++position) {
    const PlayerRow& row = table.rows[static_cast<size_t>(slot)];
    ScoreListRow r = score_list_row(position, row.name, row.score, row.date);
    printColoured(game, C::White, r.position);
    printColoured(game, C::Cyan, r.name);
    printColoured(game, C::White, r.money);
    printColoured(game, C::Yellow, r.date);
    flush_and_check(game);
    out.door_new_lines(1);
    // A list of exactly 21 players waits here and again at the closing prompt.
    if (position % 21 == 0) {
      flush_and_check(game);
      press_enter_prompt(game);
    }
  }
  flush_and_check(game);
  out.door_new_lines(1);
  press_enter_prompt(game);
}

}  // namespace zarn
