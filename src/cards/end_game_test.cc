// The end of a game: the bonus, the play-again question, the six games of
// a call and the way out.
#include "cards/end_game.h"

#include <gtest/gtest.h>

#include "cards/board_draw.h"
#include "cards/test_support.h"
#include "game/exits.h"

namespace zarn {
namespace {

using testing::board_mismatch;
using testing::board_of;
using testing::caller_screens;
using testing::CardWorld;
using testing::cells_attr;
using testing::cells_text;
using testing::deck_of;
using namespace testing;  // the attribute constants

/// Aces first, then the four spades 2 to 5: after one deal every column's
/// top can go, leaving one ace in each.
Deck bonus_deck() { return deck_of({"AS", "AD", "AH", "AC", "2S", "3S", "4S", "5S"}); }
/// One deal, then SPACE and "6" four times round: the selection comes back
/// to column 1.
constexpr std::string_view kClearRow = "\r 6 6 6 6";

/// Aces first, then every other card, four of one suit a deal. The ace of
/// clubs lies in column 4, so each deal of clubs puts its lowest card there
/// and the keys take that one first.
Deck exhausting_deck() {
  std::vector<std::string> names = {"AS", "AD", "AH", "AC"};
  for (const char* suit : {"S", "D", "H"})
    for (int rank = 2; rank <= 13; ++rank) names.push_back(face_text(rank) + suit);
  for (int low = 2; low <= 10; low += 4)
    for (int k : {1, 2, 3, 0}) names.push_back(face_text(low + k) + "C");
  return deck_of(names);
}
std::string exhausting_keys() {
  std::string keys;
  for (int deal = 0; deal < 9; ++deal) keys += kClearRow;
  for (int deal = 0; deal < 3; ++deal) keys += "\r4 6 6 6 66";
  return keys;
}

TEST(Bonus, OneCardInEveryColumnAfterAFurtherDeal) {
  struct Case {
    const char* name;
    Board board;
    bool bonus;
  } cases[] = {
      {"right after the opening deal", board_of({{"2S"}, {"3S"}, {"4S"}, {"5S"}}, 48), false},
      {"after a deal, cards left in the deck", board_of({{"2S"}, {"3S"}, {"4S"}, {"5S"}}, 44), true},
      {"deck out, the four aces", board_of({{"AS"}, {"AD"}, {"AH"}, {"AC"}}, 0), true},
      {"an empty column", board_of({{"AS"}, {}, {"AH"}, {"AC"}}, 40), false},
      {"a column of two", board_of({{"AS"}, {"AD", "2D"}, {"AH"}, {"AC"}}, 40), false},
  };
  for (const Case& c : cases) EXPECT_EQ(earns_bonus(c.board), c.bonus) << c.name;
}

TEST(EndGame, BonusGameAndTheWayOut) {
  CardWorld cw;
  cw.account = 1000;
  cw.decks.push_back(bonus_deck());
  EXPECT_EQ(cw.play(std::string(kClearRow) + "DN"), GamesDone);
  EXPECT_EQ(cw.account, 1000 + 40 + 5000);
  std::vector<LocalTerminal> screens = caller_screens(cw.w.world.line.sent);
  const Screen& s = screens.at(screens.size() - 2).screen();
  EXPECT_EQ(cells_text(s, 20, 44, 68), " YOU EARN A $5,000 BONUS!");
  EXPECT_TRUE(cells_attr(s, 20, 44, 68, kAttrYellow));
  EXPECT_EQ(cells_text(s, 8, 6, 27), "Your account = $6,040 ");
  EXPECT_TRUE(cells_attr(s, 8, 21, 26, kAttrWhite));
  EXPECT_EQ(cells_text(s, 18, 4, 36), "WISH TO PLAY AGAIN? (Y/N)        ");
  EXPECT_TRUE(cells_attr(s, 18, 4, 23, kAttrWhite));
  EXPECT_TRUE(cells_attr(s, 18, 25, 27, kAttrYellow));
  for (int row : {17, 19, 20}) {
    EXPECT_EQ(cells_text(s, row, 4, 36), std::string(33, ' ')) << row;
    EXPECT_TRUE(cells_attr(s, row, 4, 36, kAttrRed)) << row;
  }
  // The bonus line covers the message area: the cards only.
  EXPECT_EQ(board_mismatch(s, cw.table.board, cw.account, false), "");
  // The leave path: a cleared screen and two line ends, nothing more.
  const std::string& sent = cw.w.world.line.sent;
  EXPECT_EQ(sent.substr(sent.size() - 12), "\x1b[0m\x1b[2J\r\n\r\n");
}

TEST(EndGame, ExhaustedDeckShowsItsMessageAndTheLegend) {
  CardWorld cw;
  cw.decks.push_back(exhausting_deck());
  const std::string keys = exhausting_keys();
  EXPECT_EQ(cw.play(keys + "\r\r"), NoInput);
  const Board& b = cw.table.board;
  EXPECT_EQ(cw.account, 480);
  EXPECT_EQ(b.cardsLeft, 0);
  EXPECT_EQ(b.deck.dealtCount, 54);
  EXPECT_EQ(cw.count_sent("ALL CARDS HAVE BEEN DEALT!"), 2);
  std::vector<LocalTerminal> screens = caller_screens(cw.w.world.line.sent);
  const Screen& s = screens.at(screens.size() - 2).screen();
  EXPECT_EQ(cells_text(s, 13, 6, 34), "CALL CARDS HAVE BEEN DEALT!  ");
  EXPECT_TRUE(cells_attr(s, 13, 7, 32, kAttrCyan));
  EXPECT_EQ(cells_text(s, 17, 4, 13), "(D) - DONE");
  EXPECT_EQ(cells_text(s, 20, 4, 36), "<8> TO MOVE A CARD TO EMPTY SPACE");
  EXPECT_EQ(board_mismatch(s, b, cw.account), "");
}

TEST(EndGame, ExhaustedDeckWithTheFourAcesEarnsTheBonus) {
  CardWorld cw;
  cw.decks.push_back(exhausting_deck());
  const std::string keys = exhausting_keys();
  EXPECT_EQ(cw.play(keys + "\rDN"), GamesDone);
  EXPECT_EQ(cw.account, 480 + 5000);
  EXPECT_EQ(cw.count_sent(" YOU EARN A $5,000 BONUS!"), 1);
}

TEST(EndGame, SixGamesACallThenOutOfGamesUntilN) {
  CardWorld cw;
  EXPECT_EQ(cw.play("DYDYDYDYDYDYYX\rN"), GamesDone);
  std::vector<LocalTerminal> screens = caller_screens(cw.w.world.line.sent);
  // Before the first clear nothing; then six games; then the closing clear.
  ASSERT_EQ(screens.size(), 8u);
  for (int g = 1; g <= 6; ++g) {
    const Screen& s = screens[static_cast<size_t>(g)].screen();
    EXPECT_EQ(cells_text(s, 9, 6, 25), "Games Remaining = " + std::to_string(6 - g) + " ") << g;
  }
  const Screen& last = screens[6].screen();
  EXPECT_EQ(cells_text(last, 19, 4, 31), "YOUR OUT OF GAMES FOR TODAY!");
  EXPECT_TRUE(cells_attr(last, 19, 4, 31, kAttrGreen));
  EXPECT_EQ(cells_text(last, 18, 4, 28), "WISH TO PLAY AGAIN? (Y/N)");
  EXPECT_EQ(cw.w.game.state.games_left, -2);
  EXPECT_EQ(cw.count_sent("YOUR OUT OF GAMES FOR TODAY!"), 2);
  // Five questions that led to a new game, then five in the sixth game
  // (after D, two Y, the X and the Enter).
  EXPECT_EQ(cw.count_sent("WISH TO PLAY AGAIN? (   )"), 10);
  EXPECT_EQ(cw.account, 0);
}

TEST(EndGame, YBlanksTheBonusLineAndTheNextGameKeepsTheAccount) {
  CardWorld cw;
  cw.decks.push_back(bonus_deck());
  EXPECT_EQ(cw.play(std::string(kClearRow) + "DYDN"), GamesDone);
  std::vector<LocalTerminal> screens = caller_screens(cw.w.world.line.sent);
  ASSERT_EQ(screens.size(), 4u);
  const Screen& first = screens[1].screen();
  EXPECT_EQ(cells_text(first, 20, 44, 69), std::string(26, ' '));
  EXPECT_TRUE(cells_attr(first, 20, 44, 69, kAttrGreen));
  // The legend rows were blanked again, the question with them.
  EXPECT_EQ(cells_text(first, 18, 4, 36), std::string(33, ' '));
  const Screen& second = screens[2].screen();
  EXPECT_EQ(cells_text(second, 8, 6, 26), "Your account = $5,040");
  EXPECT_EQ(cells_text(second, 9, 6, 24), "Games Remaining = 4");
  // D right after the opening deal: no second bonus.
  EXPECT_EQ(cells_text(second, 20, 44, 68), std::string(25, ' '));
  EXPECT_EQ(cw.account, 5040);
  EXPECT_EQ(cw.count_sent(" YOU EARN A $5,000 BONUS!"), 1);
  EXPECT_FALSE(cw.table.bonusShown);
}

TEST(EndGame, IdleAtTheQuestionKeepsTheBonus) {
  CardWorld cw;
  cw.decks.push_back(bonus_deck());
  EXPECT_EQ(cw.play(std::string(kClearRow) + "D"), NoInput);
  EXPECT_EQ(cw.account, 5040);
}

}  // namespace
}  // namespace zarn
