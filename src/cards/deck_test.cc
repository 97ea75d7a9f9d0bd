// The deck, its starting order and its faces.
#include "cards/deck.h"

#include <gtest/gtest.h>

#include "cards/test_support.h"

namespace zarn {
namespace {

using testing::card;

TEST(Deck, StartingOrderAndFaces) {
  Deck d;
  d.dealtCount = 7;
  buildDeck(d);
  EXPECT_EQ(d.dealtCount, 0);
  struct Case {
    int position;
    const char* card;
  } cases[] = {{1, "2S"},  {9, "10S"}, {13, "AS"}, {14, "2D"}, {26, "AD"},
               {27, "2H"}, {39, "AH"}, {40, "2C"}, {52, "AC"}};
  for (const Case& c : cases) EXPECT_EQ(d.at(c.position), card(c.card)) << c.position;
  EXPECT_EQ(d.at(52).suit, '*');
  EXPECT_EQ(d.at(1).suit, '\x06');
  for (int p = 1; p <= kDeckSize; ++p) EXPECT_EQ(d.at(p).face, face_text(d.at(p).rank));
}

TEST(Deck, FaceTexts) {
  std::pair<int, const char*> cases[] = {{2, "2"}, {9, "9"}, {10, "10"}, {11, "J"}, {12, "Q"}, {13, "K"}, {14, "A"}};
  for (auto [rank, face] : cases) EXPECT_EQ(face_text(rank), face) << rank;
}

TEST(Deck, RedSuits) {
  EXPECT_TRUE(is_red(card("2H")));
  EXPECT_TRUE(is_red(card("KD")));
  EXPECT_FALSE(is_red(card("AS")));
  EXPECT_FALSE(is_red(card("10C")));
}

TEST(Deck, TakesPastTheEndYieldNothingAndKeepCounting) {
  Deck d;
  buildDeck(d);
  for (int p = 1; p <= kDeckSize; ++p) {
    std::optional<Card> c = d.take();
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(*c, d.at(p));
  }
  EXPECT_FALSE(d.take().has_value());
  EXPECT_EQ(d.dealtCount, 53);
  EXPECT_FALSE(d.take().has_value());
  EXPECT_EQ(d.dealtCount, 54);
}

}  // namespace
}  // namespace zarn
