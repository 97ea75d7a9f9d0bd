#include "cards/deck.h"

#include <string>

namespace zarn {
namespace {

constexpr char kSuitOrder[4] = {kSpades, kDiamonds, kHearts, kClubs};

}  // namespace

std::string face_text(int rank) {
  switch (rank) {
    case 14:
      return "A";
    case 13:
      return "K";
    case 12:
      return "Q";
    case 11:
      return "J";
    default:
      return std::to_string(rank);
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

}  // namespace zarn
