// The board's drawing at the places and in the colours of its screen map,
// as the caller's terminal shows it.
#include "cards/board_draw.h"

#include <gtest/gtest.h>

#include "cards/test_support.h"

namespace zarn {
namespace {

using testing::card;
using testing::cells_attr;
using testing::cells_text;
using namespace testing;  // the attribute constants

// A separate copy of the value, not kShadeBlock, so the expectations stay put if the header's
// constant changes.
constexpr char kBlock = static_cast<char>(178);

// Of these faces only 10 has two characters and so takes the shorter pad. Clubs are expected as an
// asterisk, the other suits as the bytes 3, 4 and 6.
TEST(CardLines, FiveCharactersEachWithThePadForTheFace) {
  struct Case {
    const char* card;
    std::string top, middle, bottom;
  } cases[] = {
      {"AH", "A   \x03", "  \x03  ", "\x03   A"},
      {"10C", "10  *", "  *  ", "*  10"},
      {"QS", "Q   \x06", "  \x06  ", "\x06   Q"},
      {"2D", "2   \x04", "  \x04  ", "\x04   2"},
  };
  for (const Case& c : cases) {
    Card k = card(c.card);
    EXPECT_EQ(card_line(k, 0), c.top) << c.card;
    EXPECT_EQ(card_line(k, 1), c.middle) << c.card;
    EXPECT_EQ(card_line(k, 2), c.bottom) << c.card;
  }
}

TEST(DrawCard, ColoursByRedAndBlackSuits) {
  zarn::testing::GameWorld w;
  drawCard(w.game, card("10C"), 4, 44);
  drawCard(w.game, card("AH"), 4, 52);
  drawCard(w.game, card("KS"), 4, 60);
  drawCard(w.game, card("3D"), 4, 68);
  // The sent bytes are replayed on a second terminal, so the checks see the resulting cells and
  // colours rather than the calls that made them.
  LocalTerminal t = caller_terminal(w.world.line.sent);
  const uint8_t attrs[] = {kAttrBlackCard, kAttrRedCard, kAttrBlackCard, kAttrRedCard};
  for (int c = 1; c <= 4; ++c)
    for (int row = 4; row <= 6; ++row)
      EXPECT_TRUE(cells_attr(t.screen(), row, column_left(c), column_left(c) + 4, attrs[c - 1])) << c << "," << row;
  // Four cards of five columns with three blank columns between them make the 29 cells from 44 to
  // 72.
  EXPECT_EQ(cells_text(t.screen(), 4, 44, 72), "10  *   A   \x03   K   \x06   3   \x04");
  // Each line is one positioned print of exactly five characters, followed
  // by the colour's own sequence.
  const std::string& sent = w.world.line.sent;
  // The three lines of one card follow each other on rows 4, 5 and 6 with nothing in between;
  // 30;47 is black on white.
  EXPECT_NE(sent.find("\x1b[4;44H10  *\x1b[0;30;47m\x1b[5;44H  *  \x1b[0;30;47m\x1b[6;44H*  10\x1b[0;30;47m"),
            std::string::npos);
  // The red card differs in its foreground alone, 31 in place of 30.
  EXPECT_NE(sent.find("\x1b[4;52HA   \x03\x1b[0;31;47m"), std::string::npos);
}

TEST(EraseCard, ThreeRowsOfRedBlanks) {
  zarn::testing::GameWorld w;
  // A card has to stand there first, or the text check would pass even if eraseCard printed
  // nothing.
  drawCard(w.game, card("10C"), 10, 60);
  eraseCard(w.game, 10, 60);
  LocalTerminal t = caller_terminal(w.world.line.sent);
  for (int row = 10; row <= 12; ++row) {
    EXPECT_EQ(cells_text(t.screen(), row, 60, 64), "     ");
    // Spaces alone would not prove the card gone, since a blank cell still shows its background:
    // the white must be replaced too.
    EXPECT_TRUE(cells_attr(t.screen(), row, 60, 64, kAttrRed));
  }
}

TEST(BoardFrame, FillsRowsThreeToTwentyFourWithTheTitleOnTop) {
  zarn::testing::GameWorld w;
  drawBoardFrame(w.game);
  LocalTerminal t = caller_terminal(w.world.line.sent);
  const Screen& s = t.screen();
  const std::string bar(78, kBlock);
  const std::string side = std::string(2, kBlock) + std::string(35, ' ') + std::string(2, kBlock) +
                           std::string(37, ' ') + std::string(2, kBlock);
  for (int row = 4; row <= 23; ++row) {
    std::string want = row == 7 ? std::string(39, kBlock) + std::string(37, ' ') + std::string(2, kBlock) : side;
    EXPECT_EQ(cells_text(s, row, 1, 78), want) << row;
    EXPECT_TRUE(cells_attr(s, row, 1, 78, kAttrRed)) << row;
  }
  EXPECT_EQ(cells_text(s, 24, 1, 78), bar);
  std::string top = bar;
  // String offsets count from 0 and screen columns from 1, so offset 7 is column 8. Each
  // replacement has the length it replaces, which keeps the bar at 78.
  top.replace(7, 3, "***");
  top.replace(14, 10, "ZARN KROW!");
  top.replace(29, 3, "***");
  EXPECT_EQ(cells_text(s, 3, 1, 78), top);
  EXPECT_TRUE(cells_attr(s, 3, 15, 24, kAttrYellow));
  EXPECT_TRUE(cells_attr(s, 3, 8, 10, kAttrWhite));
  EXPECT_TRUE(cells_attr(s, 3, 30, 32, kAttrWhite));
  // Blank rows on both sides show that the frame starts after exactly two line ends and that the
  // line end after its last bar does not scroll the screen.
  EXPECT_EQ(cells_text(s, 2, 1, 80), std::string(80, ' '));
  EXPECT_EQ(cells_text(s, 25, 1, 80), std::string(80, ' '));
}

TEST(Marker, LeavesABlankInTheBar) {
  zarn::testing::GameWorld w;
  drawBoardFrame(w.game);
  // No V was drawn at column 46 before, so the blank found there replaces a block of the bar
  // itself.
  drawMarker(w.game, marker_column(1), 4);
  LocalTerminal t = caller_terminal(w.world.line.sent);
  EXPECT_EQ(t.screen().at(3, 46).ch, ' ');
  EXPECT_EQ(t.screen().at(3, 46).attr, kAttrRed);
  EXPECT_EQ(t.screen().at(3, 70).ch, 'V');
  EXPECT_EQ(t.screen().at(3, 70).attr, kAttrYellow);
  // Column 54 belongs to card column 2, which this move must not touch. The cast matters where
  // char is signed: kBlock is then -78 and would not equal an unsigned cell value of 178.
  EXPECT_EQ(t.screen().at(3, 54).ch, static_cast<uint8_t>(kBlock));
}

TEST(Status, AccountGamesAndDeckLabel) {
  zarn::testing::GameWorld w;
  drawBoardFrame(w.game);
  showStatus(w.game, 1234567, 3);
  LocalTerminal term = caller_terminal(w.world.line.sent);
  const Screen& s = term.screen();
  // The label takes columns 6 to 20 and the amount 21 to 30. Seven blanks follow up to column 37,
  // then the divider, which the account's blank run must not reach.
  EXPECT_EQ(cells_text(s, 8, 6, 39), "Your account = $1,234,567" + std::string(7, ' ') + std::string(2, kBlock));
  EXPECT_TRUE(cells_attr(s, 8, 6, 20, kAttrYellow));
  EXPECT_TRUE(cells_attr(s, 8, 21, 30, kAttrWhite));
  EXPECT_EQ(cells_text(s, 9, 6, 25), "Games Remaining = 3 ");
  EXPECT_EQ(s.at(9, 24).attr, kAttrWhite);
  EXPECT_EQ(cells_text(s, 13, 6, 29), "Cards Remaining in Deck:");
  EXPECT_TRUE(cells_attr(s, 13, 6, 29, kAttrCyan));
}

// Printed over the old amount without blanking, $10 would read $10234,567.
TEST(Status, ShorterAmountBlanksTheOldOne) {
  zarn::testing::GameWorld w;
  show_account(w.game, 1234567);
  show_account(w.game, 10);
  LocalTerminal term = caller_terminal(w.world.line.sent);
  const Screen& s = term.screen();
  EXPECT_EQ(cells_text(s, 8, 20, 34), " $10           ");
}

TEST(Legend, KeysInYellowInsideTheirTexts) {
  zarn::testing::GameWorld w;
  drawBoardFrame(w.game);
  // The notice reaches column 30, four columns past the legend text of this row, so its last dots
  // would remain if showLegend did not blank the row first.
  printColoured(w.game, TextColour::Cyan, 18, 5, "SHUFFLING THE CARDS!......");
  showLegend(w.game);
  LocalTerminal term = caller_terminal(w.world.line.sent);
  const Screen& s = term.screen();
  // Two legend entries share this row: the first ends at column 13 and the second starts at 15.
  EXPECT_EQ(cells_text(s, 17, 4, 36), "(D) - DONE <ENTER> - NEXT CARDS  ");
  EXPECT_EQ(cells_text(s, 18, 4, 36), "(4 OR 6) TO CHOOSE CARD          ");
  EXPECT_EQ(cells_text(s, 19, 4, 36), "<SPACE> TO REMOVE CARD           ");
  EXPECT_EQ(cells_text(s, 20, 4, 36), "<8> TO MOVE A CARD TO EMPTY SPACE");
  EXPECT_EQ(s.at(20, 5).ch, '8');
  // The panel's last inner column stays blank and the divider is intact, so no text has run over
  // the frame.
  EXPECT_EQ(cells_text(s, 17, 37, 39), " " + std::string(2, kBlock));
  EXPECT_EQ(s.at(17, 5).attr, kAttrYellow);
  EXPECT_TRUE(cells_attr(s, 17, 16, 20, kAttrYellow));
  EXPECT_TRUE(cells_attr(s, 18, 5, 10, kAttrYellow));
  EXPECT_TRUE(cells_attr(s, 19, 5, 9, kAttrYellow));
  // The cells right after a key must be white again, which shows that the yellow covers the key
  // alone and not its brackets or text.
  EXPECT_TRUE(cells_attr(s, 17, 6, 13, kAttrWhite));
  EXPECT_TRUE(cells_attr(s, 20, 6, 36, kAttrWhite));
  // The rest of row 18 is the red blanking over the shuffle text.
  EXPECT_TRUE(cells_attr(s, 18, 27, 36, kAttrRed));
}

}  // namespace
}  // namespace zarn
