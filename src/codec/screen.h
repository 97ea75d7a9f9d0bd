#pragma once
// The 80 x 25 text screen of the sysop's console: cells of a code page 437
// character and a PC text attribute, and the hardware cursor.
#include <array>
#include <cstdint>

namespace zarn {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;

/// One screen cell: a code page 437 byte and a PC attribute (bits 0-2
/// foreground, bit 3 bright, bits 4-6 background, bit 7 blink).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

/// The console screen that the emulator and the status area write and the
/// console renderer shows. Rows and columns are 1-based.
struct Screen {
  std::array<Cell, kScreenRows * kScreenCols> cells{};
  int cursor_row = 1;  ///< hardware cursor, 1-based
  int cursor_col = 1;
  bool cursor_shown = true;

  bool operator==(const Screen&) const = default;
  Cell& at(int row, int col) { return cells[(row - 1) * kScreenCols + (col - 1)]; }
  const Cell& at(int row, int col) const { return cells[(row - 1) * kScreenCols + (col - 1)]; }
};

}  // namespace zarn
