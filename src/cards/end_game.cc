#include "cards/end_game.h"

#include <string>

#include "cards/board_draw.h"
#include "cards/shuffle.h"
#include "game/colour_print.h"
#include "game/exits.h"
#include "game/prompts.h"
#include "term/output.h"

namespace zarn {
namespace {

constexpr int kBonusRow = 20, kBonusCol = 44;

void blank_legend(Game& game) {
  for (int row = 17; row <= 20; ++row) printColoured(game, TextColour::Red, row, 4, std::string(33, ' '));
}

void ask_play_again(Game& game) {
  game.door.set_activity("play again?");
  printColoured(game, TextColour::White, 18, 4, "WISH TO PLAY AGAIN? (   )");
  printColoured(game, TextColour::Yellow, 18, 25, "Y/N");
}

[[noreturn]] void leave(Game& game) {
  game.door.out().door_clear_screen();
  game.door.out().door_new_lines(2);
  throw ExitRequest{GamesDone};
}

}  // namespace

bool earns_bonus(const Board& board) {
  for (const Column& col : board.columns)
    if (col.cardCount != 1) return false;
  return board.cardsLeft != kCardsLeftAfterShuffle;
}

void endGame(Game& game, CardTable& table, double& account) {
  blank_legend(game);
  if (earns_bonus(table.board)) {
    printColoured(game, TextColour::Yellow, kBonusRow, kBonusCol, " YOU EARN A $5,000 BONUS!");
    account += kBonus;
    // The amount only grows, so the old one needs no blanking.
    print_account(game, account);
    table.bonusShown = true;
  }
  for (;;) {
    ask_play_again(game);
    const std::string key = key_prompt(game);
    if (key == "Y" || key == "y") {
      if (table.bonusShown) {
        printColoured(game, TextColour::Green, kBonusRow, kBonusCol, std::string(26, ' '));
        table.bonusShown = false;
      }
      game.state.games_left -= 1;
      if (game.state.games_left < 0) {
        printColoured(game, TextColour::Green, 19, 4, "YOUR OUT OF GAMES FOR TODAY!");
        continue;
      }
      blank_legend(game);
      return;
    }
    if (key == "N" || key == "n") leave(game);
  }
}

}  // namespace zarn
