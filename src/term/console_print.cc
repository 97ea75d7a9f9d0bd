#include "term/console_print.h"

#include <algorithm>

namespace zarn {

void ConsolePrint::view_print(int top, int bottom) {
  top = std::clamp(top, 1, kScreenRows);
  bottom = std::clamp(bottom, top, kScreenRows);
  top_ = top;
  bottom_ = bottom;
  if (screen_.cursor_row < top_ || screen_.cursor_row > bottom_) {
    screen_.cursor_row = top_;
    screen_.cursor_col = 1;
  }
}

void ConsolePrint::locate(int row, int col) {
  pending_wrap_ = false;
  screen_.cursor_row = std::clamp(row, 1, kScreenRows);
  screen_.cursor_col = std::clamp(col, 1, kScreenCols);
}

void ConsolePrint::new_line() {
  pending_wrap_ = false;
  screen_.cursor_col = 1;
  if (screen_.cursor_row < bottom_) {
    ++screen_.cursor_row;
    return;
  }
  // Scroll the print rows up by one.
  for (int r = top_; r < bottom_; ++r)
    for (int c = 1; c <= kScreenCols; ++c) screen_.at(r, c) = screen_.at(r + 1, c);
  for (int c = 1; c <= kScreenCols; ++c) screen_.at(bottom_, c) = Cell{' ', attr_};
}

void ConsolePrint::print(std::string_view text) {
  for (char ch : text) {
    // A character in the last column leaves the cursor there; the wrap (and
    // any scroll) waits for the next character.
    if (pending_wrap_) new_line();
    screen_.at(screen_.cursor_row, screen_.cursor_col) = Cell{static_cast<uint8_t>(ch), attr_};
    if (screen_.cursor_col == kScreenCols) pending_wrap_ = true;
    else ++screen_.cursor_col;
  }
}

void ConsolePrint::print_line(std::string_view text) {
  print(text);
  new_line();
}

void ConsolePrint::cls() {
  for (int r = top_; r <= bottom_; ++r)
    for (int c = 1; c <= kScreenCols; ++c) screen_.at(r, c) = Cell{' ', attr_};
  screen_.cursor_row = top_;
  screen_.cursor_col = 1;
  pending_wrap_ = false;
}

}  // namespace zarn
