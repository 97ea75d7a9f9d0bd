#include "door/status_area.h"

#include <string>

namespace zarn {

void StatusArea::write(std::string_view text, int row, int col, int attribute) {
  if (row < 1 || row > kScreenRows || col < 1) return;
  for (size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    if (c > kScreenCols) break;
    screen_.at(row, c) = Cell{static_cast<uint8_t>(text[i]), static_cast<uint8_t>(attribute)};
  }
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
