// The screen's one writer: with a window's rows turned as a ring, every write
// lands on the row it names as shown, exactly as on rows that were moved.
#include "term/screen_write.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "term/console_print.h"
#include "term/local_terminal.h"
#include "term/test_support.h"

namespace zarn {
namespace {

// Every row of a screen as text and attributes, for comparing two whole.
std::string rows_of(ScreenWrite& w) {
  const Screen& s = w.screen();
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      out += static_cast<char>(s.at(r, c).ch);
      out += static_cast<char>(s.at(r, c).attr);
    }
    out += '\n';
  }
  return out;
}

// A screen whose every row says which it is, so a row in the wrong place shows.
void number_rows(ScreenWrite& w) {
  for (int r = 1; r <= kScreenRows; ++r) w.text(r, 1, "row " + std::to_string(r) + std::string(80, '.'), 7);
}

TEST(ScreenWrite, EveryWriteLandsOnTheRowShownWhileRowsAreTurned) {
  // What the other writers do: the status area's text and blanking, the
  // console print's cells and scrolls, the shell's banner.
  const std::vector<std::pair<const char*, std::function<void(ScreenWrite&)>>> writes = {
      {"text cut at column 80", [](ScreenWrite& w) { w.text(3, 70, "status text past the edge", 0x4F); }},
      {"text off the screen", [](ScreenWrite& w) { w.text(26, 1, "nowhere", 0x4F); }},
      {"a cell",
       [](ScreenWrite& w) {
         w.cell(10, 5) = Cell{'X', 0x1E};
       }},
      {"the status rows blanked",
       [](ScreenWrite& w) {
         w.fill(24, 1, 25, 80, Cell{' ', 0x70});
       }},
      {"part of rows blanked",
       [](ScreenWrite& w) {
         w.fill(5, 10, 8, 20, Cell{'#', 0x21});
       }},
      {"rows scrolled up",
       [](ScreenWrite& w) {
         w.scroll(0, 2, 1, 20, 80, 3, Cell{' ', 0x13});
       }},
      {"part of rows scrolled down",
       [](ScreenWrite& w) {
         w.scroll(1, 4, 30, 18, 60, 2, Cell{'~', 0x31});
       }},
  };
  for (int bottom : {kScreenRows, kScreenRows - 2}) {
    for (int turns = 0; turns <= bottom; ++turns) {
      for (const auto& [what, write] : writes) {
        SCOPED_TRACE(std::string(what) + ", rows 1.." + std::to_string(bottom) + " turned " + std::to_string(turns));
        ScreenWrite turned, moved;
        number_rows(turned);
        number_rows(moved);
        for (int t = 0; t < turns; ++t) {
          const Cell blank{' ', static_cast<uint8_t>(t)};
          turned.turn_up(1, bottom, blank);
          moved.scroll(0, 1, 1, bottom, kScreenCols, 1, blank);
        }
        write(turned);
        write(moved);
        EXPECT_EQ(turned.cell(10, 5), moved.cell(10, 5)) << "read through the ring";
        EXPECT_EQ(rows_of(turned), rows_of(moved));
      }
    }
  }
}

TEST(ScreenWrite, TheConsolePrintWritesTheEmulatorsScreenThroughItsRing) {
  // A screen fed far more than it is looked at keeps its rows turned; the
  // console's own printing on it lands where the emulator's text is shown.
  LocalTerminal term;
  term.keep_rows_turned();
  term.local_terminal_init(kScreenRows);
  for (int i = 1; i <= 30; ++i) term.local_display("line " + std::to_string(i) + "\r\n");
  ConsolePrint con(term.screen_write());
  con.locate(3, 1);
  con.print("sysop");
  EXPECT_EQ(testing::row_text(term, 3).substr(0, 7), "sysop9 ");
  EXPECT_EQ(testing::row_text(term, 24).substr(0, 7), "line 30");
  EXPECT_EQ(term.screen_write().cursor_col(), 6);
}

}  // namespace
}  // namespace zarn
