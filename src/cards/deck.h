#pragma once
// The cards of one game: the card itself and the deck in deal order. Card
// data alone; the shuffle and its animation on the board are in shuffle.h.
#include <array>
#include <optional>
#include <string>

namespace zarn {

/// Suit bytes as the PC character set shows them; clubs are an asterisk.
inline constexpr char kSpades = 6;
inline constexpr char kDiamonds = 4;
inline constexpr char kHearts = 3;
inline constexpr char kClubs = '*';

/// Cards in the deck, dealt from position 1 to 52.
inline constexpr int kDeckSize = 52;
/// The ace's rank: the highest of its suit.
inline constexpr int kAceRank = 14;

/// One playing card; the ace ranks 14, above the king, and is never low.
struct Card {
  int rank = 0;      ///< 2..14
  char suit = 0;     ///< kSpades, kDiamonds, kHearts or kClubs
  std::string face;  ///< "A", "K", "Q", "J" or "2".."10"
  bool operator==(const Card&) const = default;
};

/// The face text of a rank: "A" for 14, "K", "Q", "J", else the decimal rank.
std::string face_text(int rank);
/// A card of this rank and suit with its face set.
Card make_card(int rank, char suit);
/// Hearts and diamonds, the suits drawn red on white.
bool is_red(const Card& card);

/// The 52 cards of one game in deal order (position 1 is dealt first).
struct Deck {
  std::array<Card, kDeckSize> cards{};
  int dealtCount = 0;  ///< takes so far; keeps counting past 52

  /// The card at position 1..52.
  Card& at(int position) { return cards[static_cast<size_t>(position - 1)]; }
  const Card& at(int position) const { return cards[static_cast<size_t>(position - 1)]; }
  /// The next card, or nothing once all 52 are out (the attempt still counts).
  std::optional<Card> take();
};

/// The starting order: spades, diamonds, hearts, clubs, each 2 up to the ace.
void buildDeck(Deck& deck);

}  // namespace zarn
