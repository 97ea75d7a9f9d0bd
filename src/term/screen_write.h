#pragma once
// The one way into a screen's cells and hardware cursor. Every writer of the
// sysop's view goes through it: the emulator, the status area, the console's
// own printing, and the door's shell and chat screens. It owns the cells. A
// window's whole rows may be turned as a ring, so that the emulator's scroll
// moves nothing; every read and write goes through the ring, and screen()
// puts the rows back in order.
#include <algorithm>
#include <string_view>

#include "codec/screen.h"

namespace zarn {

class ScreenWrite {
 public:
  /// A cell by its row as shown and its column (1-based); a row's cells are
  /// contiguous, so a writer may run along a row from here.
  Cell& cell(int row, int col) { return screen_.at(shown(row), col); }
  const Cell& cell(int row, int col) const { return screen_.at(shown(row), col); }
  /// `text` from (row, col) in `attr`, cut at column 80; nothing off the screen.
  void text(int row, int col, std::string_view text, uint8_t attr) {
    if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return;
    // Written after every print (the status area's clock field): one loop
    // without a test per cell.
    const size_t n = std::min(text.size(), static_cast<size_t>(kScreenCols - col + 1));
    Cell* out = &cell(row, col);
    for (size_t i = 0; i < n; ++i) out[i] = Cell{static_cast<uint8_t>(text[i]), attr};
  }
  /// Every cell of the rectangle (1-based, inclusive) := blank.
  void fill(int top, int left, int bottom, int right, Cell blank);
  /// The rectangle's rows moved `lines` down (direction 1) or up (any other),
  /// the rows left free blank; `lines` of 0 or the height or more blank it all.
  void scroll(int direction, int top, int left, int bottom, int right, int lines, Cell blank);
  /// Whole rows top..bottom up by one without moving them: the top row turns
  /// into the new bottom row, blank. Rows turned for another window are put
  /// in order first. (Inline, as the emulator's every scroll is one.)
  void turn_up(int top, int bottom, Cell blank) {
    if (ring_ != 0 && (top != ring_top_ || bottom != ring_bottom_)) rows_in_order();
    ring_top_ = top;
    ring_bottom_ = bottom;
    std::fill_n(&cell(top, 1), kScreenCols, blank);
    if (++ring_ == bottom - top + 1) ring_ = 0;
  }
  /// The rows turn_up turned, back in the order shown.
  void rows_in_order() {
    if (ring_ != 0) unturn();
  }
  /// Every cell blank and in order, the cursor home.
  void clear(Cell blank);

  /// The hardware cursor (1-based) and whether it is shown.
  void cursor(int row, int col) {
    screen_.cursor_row = row;
    screen_.cursor_col = col;
  }
  void show_cursor(bool shown) { screen_.cursor_shown = shown; }
  int cursor_row() const { return screen_.cursor_row; }
  int cursor_col() const { return screen_.cursor_col; }

  /// The whole screen with its rows in order; it may put them in order, so
  /// it is no const read, and the reference holds until the next write.
  const Screen& screen() {
    rows_in_order();
    return screen_;
  }

 private:
  /// Where a row as shown is kept while rows are turned.
  int shown(int row) const {
    if (ring_ == 0 || row < ring_top_ || row > ring_bottom_) return row;
    int k = row - ring_top_ + ring_;
    if (k > ring_bottom_ - ring_top_) k -= ring_bottom_ - ring_top_ + 1;
    return ring_top_ + k;
  }

  void unturn();

  Screen screen_;
  int ring_ = 0;  // how far the rows ring_top_..ring_bottom_ are turned
  int ring_top_ = 1, ring_bottom_ = kScreenRows;
};

}  // namespace zarn
