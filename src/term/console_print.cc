#include "term/console_print.h"

#include <algorithm>

namespace zarn {

void ConsolePrint::view_print(int top, int bottom) {
  top = std::clamp(top, 1, kScreenRows);
  bottom = std::clamp(bottom, top, kScreenRows);
  top_ = top;
  bottom_ = bottom;
  if (screen_.cursor_row() < top_ || screen_.cursor_row() > bottom_) screen_.cursor(top_, 1);
}

void ConsolePrint::locate(int row, int col) {
  pending_wrap_ = false;
  screen_.cursor(std::clamp(row, 1, kScreenRows), std::clamp(col, 1, kScreenCols));
}

void ConsolePrint::new_line() {
  pending_wrap_ = false;
  if (screen_.cursor_row() < bottom_) {
    screen_.cursor(screen_.cursor_row() + 1, 1);
    return;
  }
  screen_.cursor(screen_.cursor_row(), 1);
  // The print rows up by one.
  screen_.scroll(0, top_, 1, bottom_, kScreenCols, 1, Cell{' ', attr_});
}

void ConsolePrint::print(std::string_view text) {
  for (char ch : text) {
    // A character in the last column leaves the cursor there; the wrap (and
    // any scroll) waits for the next character.
    if (pending_wrap_) new_line();
    const int row = screen_.cursor_row(), col = screen_.cursor_col();
    screen_.cell(row, col) = Cell{static_cast<uint8_t>(ch), attr_};
    if (col == kScreenCols)
      pending_wrap_ = true;
    else
      screen_.cursor(row, col + 1);
  }
}

void ConsolePrint::print_line(std::string_view text) {
  print(text);
  new_line();
}

void ConsolePrint::cls() {
  screen_.fill(top_, 1, bottom_, kScreenCols, Cell{' ', attr_});
  screen_.cursor(top_, 1);
  pending_wrap_ = false;
}

}  // namespace zarn
