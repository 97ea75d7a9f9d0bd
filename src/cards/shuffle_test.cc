// The shuffle: a fair permutation, redraws, and its animation.
#include "cards/shuffle.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "cards/board.h"
#include "cards/test_support.h"

namespace zarn {
namespace {

using testing::caller_terminal;
using testing::card;
using testing::cells_attr;
using testing::cells_text;

/// The number of exchanges that sorts the deck back to its starting order
/// is even exactly when the shuffle used an even number of exchanges.
int parity(const Deck& d) {
  Deck start;
  buildDeck(start);
  std::array<int, kDeckSize> perm{};
  for (int p = 1; p <= kDeckSize; ++p)
    for (int q = 1; q <= kDeckSize; ++q)
      if (d.at(p) == start.at(q)) perm[static_cast<size_t>(p - 1)] = q - 1;
  int swaps = 0;
  for (int i = 0; i < kDeckSize; ++i)
    while (perm[static_cast<size_t>(i)] != i) {
      std::swap(perm[static_cast<size_t>(i)], perm[static_cast<size_t>(perm[static_cast<size_t>(i)])]);
      ++swaps;
    }
  return swaps % 2;
}

TEST(Shuffle, EveryCardOnceWithItsFaceAndAnEvenPermutation) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    testing::CardWorld cw;
    cw.rng.seed(seed);
    Board b;
    shuffleDeck(cw.w.game, b);
    std::set<std::pair<int, char>> seen;
    for (int p = 1; p <= kDeckSize; ++p) {
      const Card& c = b.deck.at(p);
      EXPECT_GE(c.rank, 2);
      EXPECT_LE(c.rank, 14);
      EXPECT_EQ(c.face, face_text(c.rank));
      seen.insert({c.rank, c.suit});
    }
    EXPECT_EQ(seen.size(), 52u) << seed;
    // 1000 transpositions: an odd count (999, 1001) would give an odd permutation.
    EXPECT_EQ(parity(b.deck), 0) << seed;
    EXPECT_EQ(b.deck.dealtCount, 0);
    EXPECT_EQ(b.cardsLeft, 48);
  }
}

TEST(Shuffle, OutOfRangeAndRepeatedDrawsAreDrawnAgain) {
  zarn::testing::GameWorld w;
  // First exchange: 53 and 0 rejected, then position 1; for the second
  // position 1 again (rejected), then 3. Afterwards (1, 2) every time:
  // 999 more exchanges of the same pair leave 1 and 2 exchanged once.
  std::deque<double> script = {1.0, -0.01, 0.0, 0.0, 2.5 / 52};
  int calls = 0;
  w.game.random = [&] {
    ++calls;
    if (!script.empty()) {
      double r = script.front();
      script.pop_front();
      return r;
    }
    return calls % 2 == 0 ? 0.0 : 1.5 / 52;
  };
  Board b;
  shuffleDeck(w.game, b);
  EXPECT_EQ(calls, 5 + 2 * 999);
  EXPECT_EQ(b.deck.at(1), card("3S"));
  EXPECT_EQ(b.deck.at(2), card("4S"));
  EXPECT_EQ(b.deck.at(3), card("2S"));
  for (int p = 4; p <= kDeckSize; ++p) EXPECT_EQ(b.deck.at(p).rank, (p - 1) % 13 + 2);
}

TEST(Shuffle, DotsFollowTheExchangeCounts) {
  zarn::testing::GameWorld w;
  int calls = 0;
  std::vector<int> dots_before;  // dots sent when exchange i begins
  // With no draw repeated the first draw of exchange i is call 2i - 1; a
  // generator that never repeats a position makes that exact.
  w.game.random = [&] {
    ++calls;
    if (calls % 2 == 1) {
      int sent = 0;
      for (char c : w.world.line.sent) sent += c == '.';
      dots_before.push_back(sent);
      return 0.0;  // position 1
    }
    return 51.5 / 52;  // position 52
  };
  Board b;
  shuffleDeck(w.game, b);
  ASSERT_EQ(dots_before.size(), 1000u);
  auto dots_at = [&](int exchange) { return dots_before[static_cast<size_t>(exchange - 1)]; };
  EXPECT_EQ(dots_at(50), 0);
  EXPECT_EQ(dots_at(51), 1);
  EXPECT_EQ(dots_at(100), 1);
  EXPECT_EQ(dots_at(101), 2);
  EXPECT_EQ(dots_at(201), 3);
  EXPECT_EQ(dots_at(401), 4);
  EXPECT_EQ(dots_at(601), 5);
  EXPECT_EQ(dots_at(800), 5);
  EXPECT_EQ(dots_at(801), 6);
  EXPECT_EQ(dots_at(1000), 6);
}

TEST(Shuffle, AnimationCountAndBlanking) {
  testing::CardWorld cw;
  Board b;
  shuffleDeck(cw.w.game, b);
  const std::string& sent = cw.w.world.line.sent;
  // The dots follow the text at the cursor, in the cyan the text left.
  EXPECT_NE(sent.find("\x1b[18;5HSHUFFLING THE CARDS!\x1b[1;36;40m......"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[13;32H   \x1b[1;31;40m"), std::string::npos);
  EXPECT_EQ(b.cardsLeft, 48);

  LocalTerminal before_blank = caller_terminal(sent.substr(0, sent.rfind("\x1b[18;5H")));
  EXPECT_EQ(cells_text(before_blank.screen(), 18, 5, 31), "SHUFFLING THE CARDS!...... ");
  EXPECT_TRUE(cells_attr(before_blank.screen(), 18, 5, 30, testing::kAttrCyan));

  LocalTerminal t = cw.caller();
  EXPECT_EQ(cells_text(t.screen(), 13, 32, 34), "48 ");
  EXPECT_TRUE(cells_attr(t.screen(), 13, 32, 33, testing::kAttrYellow));
  EXPECT_EQ(cells_text(t.screen(), 18, 5, 31), std::string(27, ' '));
  EXPECT_TRUE(cells_attr(t.screen(), 18, 5, 31, testing::kAttrRed));
}

}  // namespace
}  // namespace zarn
