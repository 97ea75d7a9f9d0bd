// printColoured: the colour, the position, and the sequence re-sent after a
// positioned text in a remote call.
#include "game/colour_print.h"

#include <gtest/gtest.h>

#include "game/test_support.h"

namespace zarn::testing {
namespace {

using C = TextColour;

struct ColourCase {
  C colour;
  int attribute;  // what the screens show afterwards; -1 unchanged
  const char* sequence;
};
const ColourCase kColours[] = {
    {C::Blue, 0x09, "\x1b[1;34;40m"},
    {C::WhiteOnBlue, 0x1F, "\x1b[1;37;44m"},
    {C::Green, 0x0A, "\x1b[1;32;40m"},
    {C::Cyan, 0x0B, "\x1b[1;36;40m"},
    {C::Red, 0x0C, "\x1b[1;31;40m"},
    {C::Magenta, 0x0D, "\x1b[1;35;40m"},
    {C::Yellow, 0x0E, "\x1b[1;33;40m"},
    {C::White, 0x0F, "\x1b[1;37;40m"},
    {C::Plain, -1, "\x1b[2J"},
    {C::RedOnWhite, 0x74, "\x1b[0;31;47m"},
    {C::BlackOnWhite, 0x70, "\x1b[0;30;47m"},
};

TEST(PrintColoured, RemoteRowPrintEndsWithTheColoursSequence) {
  for (const ColourCase& c : kColours) {
    GameWorld w;
    const uint8_t before = inside(w.door).terminal().attribute();
    printColoured(w.game, c.colour, 5, 10, "Hi");
    const std::string& sent = w.world.line.sent;
    const std::string tail = std::string("\x1b[5;10HHi") + c.sequence;
    ASSERT_GE(sent.size(), tail.size());
    EXPECT_EQ(sent.substr(sent.size() - tail.size()), tail) << static_cast<int>(c.colour);
    if (c.attribute < 0) {
      EXPECT_EQ(sent, tail) << "Plain sets no colour";
      EXPECT_EQ(inside(w.door).terminal().attribute(), before);
      EXPECT_EQ(w.row(5), std::string(80, ' ')) << "the clear after the text wipes it";
    } else {
      EXPECT_EQ(inside(w.door).terminal().attribute(), c.attribute);
      EXPECT_EQ(w.door.screen().at(5, 10).attr, c.attribute);
      EXPECT_EQ(w.row(5).substr(9, 2), "Hi");
    }
  }
}

TEST(PrintColoured, AtTheCursorNothingFollowsTheText) {
  GameWorld w;
  printColoured(w.game, C::Cyan, "Hi");
  EXPECT_EQ(w.world.line.sent, "\x1b[1m\x1b[36mHi");
  EXPECT_EQ(w.row(1).substr(0, 2), "Hi");
}

// With the game local (after a carrier loss the line is gone, in local play
// the colour strings stay empty) nothing is sent after a positioned text.
TEST(PrintColoured, LocalGameSendsNothingAfterTheText) {
  GameWorld w;
  w.game.state.local = 1;
  printColoured(w.game, C::Yellow, 5, 10, "Hi");
  EXPECT_EQ(w.world.line.sent, "\x1b[1m\x1b[33m\x1b[5;10HHi");

  GameWorld local(true);
  for (const std::string& s : local.game.colour_table) EXPECT_TRUE(s.empty());
  printColoured(local.game, C::Plain, 5, 10, "Hi");
  EXPECT_EQ(local.row(5).substr(9, 2), "Hi") << "no clear follows in local play";
}

TEST(PrintColoured, SameColourTwiceSendsNoColourCodeButTheTrailingSequence) {
  GameWorld w;
  printColoured(w.game, C::Yellow, 5, 10, "Hi");
  w.world.line.sent.clear();
  printColoured(w.game, C::Yellow, 6, 1, "Ho");
  EXPECT_EQ(w.world.line.sent, "\x1b[6;1HHo\x1b[1;33;40m");
}

TEST(PrintColoured, EmptyTextOnlyChangesTheColour) {
  GameWorld w;
  printColoured(w.game, C::Green, "");
  EXPECT_EQ(w.world.line.sent, "\x1b[1m\x1b[32m");
  w.world.line.sent.clear();
  printColoured(w.game, C::Red, 7, 3, "");
  EXPECT_EQ(w.world.line.sent, "\x1b[31m\x1b[7;3H\x1b[1;31;40m");
  EXPECT_EQ(w.door.screen().cursor_row, 7);
  EXPECT_EQ(w.door.screen().cursor_col, 3);
}

}  // namespace
}  // namespace zarn::testing
