#pragma once
// The console's own printing, used by the game for text meant for the sysop
// alone (the minutes field, its status bar, the fast exit): a print colour,
// a cursor, a window of rows and a hidden or shown cursor. It writes the same
// cells the emulator writes, through the same ScreenWrite, and sends nothing
// anywhere.
#include <cstdint>
#include <string_view>

#include "codec/screen.h"
#include "term/screen_write.h"

namespace zarn {

class ConsolePrint {
 public:
  explicit ConsolePrint(ScreenWrite& screen) : screen_(screen) {}

  /// The print colour for the texts that follow.
  void colour(int fg, int bg) { attr_ = static_cast<uint8_t>(((bg & 15) << 4 | (fg & 15)) & 255); }
  void set_attribute(uint8_t attr) { attr_ = attr; }
  uint8_t attribute() const { return attr_; }
  /// Rows the printing may use and scroll; the others stay protected.
  void view_print(int top, int bottom);
  /// Moves the cursor (kept inside the screen) and shows or hides it.
  void locate(int row, int col);
  void show_cursor(bool shown) { screen_.show_cursor(shown); }
  /// Prints at the cursor; wraps at column 80 and scrolls the print rows.
  void print(std::string_view text);
  /// print(text), then a line end.
  void print_line(std::string_view text = {});
  /// Blanks the print rows in the print colour; the cursor goes to their top.
  void cls();

  int row() const { return screen_.cursor_row(); }
  int col() const { return screen_.cursor_col(); }

 private:
  void new_line();

  ScreenWrite& screen_;
  uint8_t attr_ = 7;
  bool pending_wrap_ = false;
  int top_ = 1, bottom_ = kScreenRows;
};

}  // namespace zarn
