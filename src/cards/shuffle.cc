#include "cards/shuffle.h"

#include <cmath>
#include <string>
#include <utility>

#include "cards/board.h"
#include "cards/board_draw.h"
#include "game/colour_print.h"

namespace zarn {
namespace {

/// The exchange counts after which the animation gains a dot.
bool dot_after(int exchange) {
  switch (exchange) {
    case 50:
    case 100:
    case 200:
    case 400:
    case 600:
    case 800:
      return true;
    default:
      return false;
  }
}

}  // namespace

int draw_position(Game& game, int other) {
  for (;;) {
    // Checked as a real first: a value far out of range must not reach the
    // integer conversion.
    double value = std::floor(game.random() * kDeckSize + 1);
    if (!(value >= 1 && value <= kDeckSize)) continue;
    int position = static_cast<int>(value);
    if (position != other) return position;
  }
}

void shuffleDeck(Game& game, Board& board) {
  printColoured(game, TextColour::Cyan, 18, 5, "SHUFFLING THE CARDS!");
  Deck& deck = board.deck;
  buildDeck(deck);
  for (int i = 1; i <= kShuffleExchanges; ++i) {
    int first = draw_position(game);
    int second = draw_position(game, first);
    std::swap(deck.at(first), deck.at(second));
    // No positioning: the dots follow the text on row 18, still in cyan.
    if (dot_after(i)) game.door.out().door_print(".");
  }
  board.cardsLeft = kCardsLeftAfterShuffle;
  show_cards_left(game, board.cardsLeft);
  printColoured(game, TextColour::Red, 18, 5, std::string(27, ' '));
}

}  // namespace zarn
