#include "cards/deck.h"

#include <cmath>
#include <utility>

#include "cards/board.h"
#include "cards/board_draw.h"
#include "game/colour_print.h"

namespace zarn {
namespace {

constexpr char kSuitOrder[4] = {kSpades, kDiamonds, kHearts, kClubs};

/// The exchange counts after which the animation gains a dot.
bool dot_after(int exchange) {
  switch (exchange) {
    case 50: case 100: case 200: case 400: case 600: case 800: return true;
    default: return false;
  }
}

}  // namespace

std::string face_text(int rank) {
  switch (rank) {
    case 14: return "A";
    case 13: return "K";
    case 12: return "Q";
    case 11: return "J";
    default: return std::to_string(rank);
  }
}

Card make_card(int rank, char suit) { return Card{rank, suit, face_text(rank)}; }

bool is_red(const Card& card) { return card.suit == kHearts || card.suit == kDiamonds; }

std::optional<Card> Deck::take() {
  ++dealtCount;
  if (dealtCount > kDeckSize || dealtCount < 1) return std::nullopt;
  return at(dealtCount);
}

void buildDeck(Deck& deck) {
  int position = 1;
  for (char suit : kSuitOrder)
    for (int rank = 2; rank <= kAceRank; ++rank) deck.at(position++) = make_card(rank, suit);
  deck.dealtCount = 0;
}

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
