// Giving a screen back: the repaint of one terminal's screen, fed to another
// that shows something else, must leave the same cells, colour and cursor.
#include "term/repaint.h"

#include <gtest/gtest.h>

#include "term/test_support.h"

namespace zarn::testing {
namespace {

LocalTerminal full_screen() {
  LocalTerminal t;
  t.local_terminal_init(kScreenRows);
  return t;
}

// The view with what a terminal cannot show as a glyph blanked, and the
// last cell of row 25 (which the repaint leaves alone) cleared.
LocalTerminal as_repainted(LocalTerminal t, const LocalTerminal& target) {
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      Cell& cell = t.screen_write().cell(r, c);
      uint8_t b = cell.ch;
      if (!((b >= 1 && b <= 6) || (b >= 32 && b != 127))) cell.ch = ' ';
    }
  }
  t.screen_write().cell(kScreenRows, kScreenCols) = target.screen_write().cell(kScreenRows, kScreenCols);
  return t;
}

TEST(Repaint, GivesTheScreenBackInEveryGraphicsMode) {
  const std::string blue = kEsc + "[1;34;47m";
  const std::string cases[] = {
      "",
      kEsc + "[2J" + kEsc + "[1;1HTop left" + kEsc + "[12;40H" + blue + "middle" + kEsc + "[0m tail",
      // The card suits, a bell drawn as a glyph, DEL, byte 255, blink.
      kEsc + "[5;10H" + bytes({3, 4, 5, 6}) + " " + bytes({7, 127, 255}) + kEsc + "[5;31;40mblink",
      // Coloured blanks, a long run of plain blanks between two words, and
      // the bottom rows the mirror's window never reaches.
      kEsc + "[3;1H" + kEsc + "[44m" + std::string(20, ' ') + kEsc + "[0mA" + std::string(30, ' ') + "B" + kEsc +
          "[24;1H" + std::string(80, '=') + kEsc + "[25;1H" + std::string(79, '#') + kEsc + "[25;5H" + kEsc + "[32m",
      // A whole screen of text and a form feed's cyan before it.
      "\f" + std::string(23 * 80, 'x') + kEsc + "[7;7H",
  };
  for (int mode : {1, 2}) {
    for (const std::string& bytes_in : cases) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ": " + bytes_in);
      LocalTerminal view = full_screen();
      view.local_display(bytes_in);
      std::string paint = repaint_bytes(view, mode);

      LocalTerminal caller = full_screen();
      caller.local_display(kEsc + "[1;33;41m" + std::string(25 * 80 - 1, '%') + kEsc + "[3;3H");
      caller.local_display(paint);
      EXPECT_EQ(snapshot(caller), snapshot(as_repainted(view, caller)));
      EXPECT_EQ(caller.attribute(), view.attribute());
      EXPECT_EQ(caller.cursor_row(), view.cursor_row());
      EXPECT_EQ(caller.cursor_col(), view.cursor_col());
      if (mode == 1) {
        EXPECT_EQ(paint.find('\x16'), std::string::npos);
        EXPECT_EQ(paint.find('\x07'), std::string::npos) << "no bell goes out";
      }
    }
  }
}

TEST(Repaint, PlainAsciiHasNoRepaint) {
  LocalTerminal view = full_screen();
  view.local_display("some text");
  EXPECT_EQ(repaint_bytes(view, 0), "");
}

}  // namespace
}  // namespace zarn::testing
