#include "term/screen_write.h"

#include <algorithm>
#include <cstring>

namespace zarn {

void ScreenWrite::fill(int top, int left, int bottom, int right, Cell blank) {
  const int width = right - left + 1;
  if (width <= 0) return;
  for (int r = top; r <= bottom; ++r) std::fill_n(&cell(r, left), width, blank);
}

void ScreenWrite::scroll(int direction, int top, int left, int bottom, int right, int lines, Cell blank) {
  rows_in_order();
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  const int width = right - left + 1;
  if (lines <= 0 || lines >= height) {
    fill(top, left, bottom, right, blank);
    return;
  }
  const int kept = height - lines;
  if (direction == 1) {
    for (int r = bottom; r > bottom - kept; --r) {
      std::memmove(&screen_.at(r, left), &screen_.at(r - lines, left), sizeof(Cell) * width);
    }
    fill(top, left, top + lines - 1, right, blank);
  } else if (width == kScreenCols) {
    // Whole rows are contiguous: one move for the common scroll.
    std::memmove(&screen_.at(top, 1), &screen_.at(top + lines, 1), sizeof(Cell) * kScreenCols * kept);
    fill(bottom - lines + 1, left, bottom, right, blank);
  } else {
    for (int r = top; r < top + kept; ++r) {
      std::memmove(&screen_.at(r, left), &screen_.at(r + lines, left), sizeof(Cell) * width);
    }
    fill(bottom - lines + 1, left, bottom, right, blank);
  }
}

void ScreenWrite::unturn() {
  // Three block moves: the rows that wrapped round to the front go aside,
  // the others up, and those back below them.
  Cell* first = &screen_.at(ring_top_, 1);
  const size_t turned = static_cast<size_t>(ring_) * kScreenCols;
  const size_t total = static_cast<size_t>(ring_bottom_ - ring_top_ + 1) * kScreenCols;
  unsigned char aside[kScreenRows * kScreenCols * sizeof(Cell)];  // raw: nothing to fill first
  std::memcpy(aside, first, turned * sizeof(Cell));
  std::memmove(first, first + turned, (total - turned) * sizeof(Cell));
  std::memcpy(first + (total - turned), aside, turned * sizeof(Cell));
  ring_ = 0;
}

void ScreenWrite::clear(Cell blank) {
  ring_ = 0;  // every cell is blanked: the order of the rows is moot
  std::fill(screen_.cells.begin(), screen_.cells.end(), blank);
  cursor(1, 1);
}

}  // namespace zarn
