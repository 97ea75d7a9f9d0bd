#include "door/status_area.h"

#include <algorithm>
#include <string>

namespace zarn {

void StatusArea::write(std::string_view text, int row, int col, int attribute) {
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return;
  // Cut at column 80; written after every print (the clock field), so in
  // one loop without a test per cell.
  const size_t n = std::min(text.size(), static_cast<size_t>(kScreenCols - col + 1));
  Cell* cell = &screen_.at(row, col);
  const auto attr = static_cast<uint8_t>(attribute);
  for (size_t i = 0; i < n; ++i) cell[i] = Cell{static_cast<uint8_t>(text[i]), attr};
}

void StatusArea::clear() {
  if (!on_) return;
  const std::string blank(kScreenCols, ' ');
  for (int row = first_row_; row <= kScreenRows; ++row) write(blank, row, 1);
}

void StatusArea::message(std::string_view text) {
  write(std::string(kScreenCols, ' '), kScreenRows, 1);
  int col = (kScreenCols - static_cast<int>(text.size())) / 2;
  write(text, kScreenRows, col < 1 ? 1 : col);
}

}  // namespace zarn
