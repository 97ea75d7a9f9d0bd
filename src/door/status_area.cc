#include "door/status_area.h"

namespace zarn {

void StatusArea::clear() {
  if (!on_) return;
  screen_.fill(first_row_, 1, kScreenRows, kScreenCols, Cell{' ', static_cast<uint8_t>(attribute_)});
}

void StatusArea::message(std::string_view text) {
  screen_.fill(kScreenRows, 1, kScreenRows, kScreenCols, Cell{' ', static_cast<uint8_t>(attribute_)});
  int col = (kScreenCols - static_cast<int>(text.size())) / 2;
  write(text, kScreenRows, col < 1 ? 1 : col);
}

}  // namespace zarn
