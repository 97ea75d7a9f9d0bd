// The title screen's layout and the instructions viewer.
#include "call/screens.h"

#include <gtest/gtest.h>

#include <cstring>

#include "call/test_support.h"
#include "game/test_support.h"
#include "platform/run_error.h"

namespace zarn::testing {
namespace {

// Screen attributes hold the text colour in the low four bits and the background above them, so
// the two card colours share the 7 and differ only in the last digit.
constexpr uint8_t kBrightRed = 0x0C, kBlackOnWhite = 0x70, kRedOnWhite = 0x74;

TEST(TitleScreen, BlockLettersCardAndFrame) {
  GameWorld w;
  w.type("\r");
  show_title_screen(w.game);
  const Screen& s = w.door.screen();
  // ZARN from column 5 on rows 3-6, KROW from column 29 on rows 8-11.
  EXPECT_EQ(w.row(3)[4], '\xDF');
  for (int r = 3; r <= 6; ++r) {
    EXPECT_EQ(w.row(r).substr(0, 4), "    ") << r;
    // The second row of ZARN starts with blanks of its own, so the first inked cell is searched
    // for. The string counts from 0 and the screen from 1, hence the + 1.
    EXPECT_EQ(s.at(r, w.row(r).find_first_not_of(' ') + 1).attr, 0x0E) << r;
  }
  EXPECT_EQ(w.row(7), std::string(80, ' '));
  for (int r = 8; r <= 11; ++r) {
    EXPECT_EQ(w.row(r).substr(0, 28), std::string(28, ' ')) << r;
    EXPECT_EQ(w.row(r)[28], '\xDB') << r;
  }
  EXPECT_EQ(w.row(12), std::string(80, ' '));

  const std::string shade(52, '\xB2');
  // 5 + 15 + 5 + 52 = 77 columns are compared; the last three of the 80 are left out.
  EXPECT_EQ(w.row(13).substr(0, 77), "     \xDA" + std::string(13, '\xC4') + "\xBF     " + shade);
  EXPECT_EQ(w.row(14).substr(0, 27), "     \xB3 A" + std::string(11, ' ') + "\xB3     \xB2\xB2");
  // The right edge begins at index 25 + 2 + 48 = 75, so this fails if the centred text is not
  // exactly 48 wide.
  EXPECT_EQ(w.row(14).substr(75, 2), "\xB2\xB2");
  EXPECT_EQ(w.row(17).substr(0, 20), "     \xB3      \x03      \xB3");
  EXPECT_EQ(w.row(20).substr(0, 20), "     \xB3           A \xB3");
  EXPECT_EQ(w.row(21).substr(0, 20), "     \xC0" + std::string(13, '\xC4') + "\xD9");
  EXPECT_EQ(w.row(22).substr(0, 77), std::string(25, ' ') + shade);
  EXPECT_EQ(s.at(14, 1).attr, kBrightRed);
  EXPECT_EQ(s.at(14, 6).attr, kBlackOnWhite);
  // Column 8 follows 5 blanks, the card's edge and one blank; the middle sign on row 17 comes
  // after 5 + 1 + 6 and so is in column 13.
  EXPECT_EQ(s.at(14, 8).attr, kRedOnWhite);
  EXPECT_EQ(s.at(17, 13).attr, kRedOnWhite);
  // Column 22 lies in the gap between card and frame, where the colour must be back to red after
  // the card's white background.
  EXPECT_EQ(s.at(14, 22).attr, kBrightRed);
  EXPECT_EQ(s.at(22, 26).attr, kBrightRed);
  EXPECT_NE(w.row(23).find("Press [ENTER] to continue..."), std::string::npos);
}

TEST(Instructions, ColourCodesPickTheColourOrHideTheLine) {
  // The viewer opens ZARN.txt by its bare name, so the test has to run inside the scratch
  // directory.
  ScratchDir dir(kEnterDir);
  dir.put("ZARN.txt",
          "\"white\",15\r\n\"green\",10\r\n\"cyan\",11\r\n\"red\",12\r\n\"yellow\",14\r\n"
          "\"magenta is hidden\",13\r\n\"no code\",\"\"\r\n  \"blanks, and a comma\",  11\r\n");
  GameWorld w;
  w.type("\r");
  show_instructions(w.game);
  const Screen& s = w.door.screen();
  const std::pair<const char*, uint8_t> shown[] = {
      {"white", 0x0F}, {"green", 0x0A}, {"cyan", 0x0B}, {"red", 0x0C}, {"yellow", 0x0E}};
  int r = 3;
  for (const auto& [text, attr] : shown) {
    // The blank after the text shows that nothing else was printed behind it, such as the colour
    // code or a quote.
    EXPECT_EQ(w.row(r).substr(0, std::strlen(text) + 1), std::string(text) + " ") << r;
    EXPECT_EQ(s.at(r, 1).attr, attr) << text;
    ++r;
  }
  // The five shown records fill rows 3 to 7. The hidden one and the one with an empty code keep
  // rows 8 and 9 blank, which puts the last record on row 10.
  EXPECT_EQ(w.row(8), std::string(80, ' '));
  EXPECT_EQ(w.row(9), std::string(80, ' '));
  EXPECT_EQ(w.row(10).substr(0, 20), "blanks, and a comma ");
  EXPECT_NE(w.row(11).find("Press [ENTER]"), std::string::npos);
}

TEST(Instructions, PageBreakShowsNothingOfItsRecord) {
  ScratchDir dir(kEnterDir);
  dir.put("ZARN.txt", "\"one\",15\r\n\"@\",15\r\n\"two\",15\r\n");
  GameWorld w;
  // One Enter is for the page break, the other for the closing prompt.
  w.type("\r\r");
  show_instructions(w.game);
  const std::string text = without_escapes(w.world.line.sent);
  EXPECT_TRUE(in_order(text, {"one\r\n", "Press [ENTER] to continue...", "\r\n\r\ntwo\r\n", "Press [ENTER]"})) << text;
  EXPECT_EQ(text.find('@'), std::string::npos);
  // The second page starts on row 3 like the first, so the page break has cleared the screen and
  // not merely gone on below.
  EXPECT_EQ(w.row(3).substr(0, 4), "two ");
}

TEST(Instructions, MissingFileOrLastFieldIsARunError) {
  struct Case {
    const char* bytes;  // nullptr: no file
    int number;
  };
  // With no file the error is 53; in the second case the text "b" has no colour code after it, and
  // reading on past the end gives 62.
  for (Case c : {Case{nullptr, 53}, Case{"\"a\",15\r\n\"b\"\r\n", 62}}) {
    ScratchDir dir(kEnterDir);
    if (c.bytes) dir.put("ZARN.txt", c.bytes);
    GameWorld w;
    // Should the viewer fail to throw, this Enter answers its prompt, so the test gets to FAIL()
    // instead of waiting for a key.
    w.type("\r");
    try {
      show_instructions(w.game);
      FAIL() << c.number;
    } catch (const RunError& e) {
      EXPECT_EQ(e.number, c.number);
    }
  }
}

}  // namespace
}  // namespace zarn::testing
