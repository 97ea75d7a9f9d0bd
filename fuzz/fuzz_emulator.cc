// The local terminal emulator and its AVATAR commands fed arbitrary bytes.
// Input: a flags byte, the last door row, four window bounds, then the
// bytes the caller's screen would get. After every feed the cursor must be
// inside the window (and the screen), the hardware cursor where the
// emulator's is, and no cell outside the window may have changed: those
// cells are the status rows, and nothing sent to the caller may touch them.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "term/local_terminal.h"

namespace {

using zarn::Cell;
using zarn::kScreenCols;
using zarn::kScreenRows;

// Not a colour the door ever uses, so a stray write cannot leave it in place.
constexpr Cell kSentinel{0xB1, 0x5A};

struct Window {
  int left = 1, top = 1, right = kScreenCols, bottom = kScreenRows;
  bool contains(int row, int col) const { return row >= top && row <= bottom && col >= left && col <= right; }
};

// The window set_local_window keeps for these bounds: impossible ones give
// the whole screen.
Window window_for(int left, int top, int right, int bottom) {
  if (left >= 1 && top >= 1 && left <= right && top <= bottom && right <= kScreenCols && bottom <= kScreenRows) {
    return Window{left, top, right, bottom};
  }
  return Window{};
}

[[noreturn]] void fail(const char* what, int a, int b) {
  std::fprintf(stderr, "emulator invariant broken: %s (%d, %d)\n", what, a, b);
  std::abort();
}

// Compares a run of cells with the sentinel; a whole row at a time, since a
// cell-by-cell look after every byte would make the run crawl.
bool untouched(const Cell* cells, int count) {
  static const std::array<Cell, kScreenCols> row = [] {
    std::array<Cell, kScreenCols> r;
    r.fill(kSentinel);
    return r;
  }();
  return count <= 0 || std::memcmp(cells, row.data(), sizeof(Cell) * count) == 0;
}

void check_cursor(const zarn::LocalTerminal& term, const Window& w, bool hardware_cursor) {
  const int row = term.cursor_row(), col = term.cursor_col();
  if (!w.contains(row, col)) fail("cursor outside the window", row, col);
  const zarn::ScreenWrite& screen = term.screen_write();
  if (hardware_cursor && (screen.cursor_row() != row || screen.cursor_col() != col)) {
    fail("hardware cursor not at the emulator's cursor", screen.cursor_row(), screen.cursor_col());
  }
  if (term.window_bottom() != w.bottom) fail("window bottom moved", term.window_bottom(), w.bottom);
}

void check_outside(zarn::LocalTerminal& term, const Window& w) {
  const Cell* cells = term.screen().cells.data();
  for (int r = 1; r <= kScreenRows; ++r) {
    const Cell* line = cells + (r - 1) * kScreenCols;
    bool ok = (r < w.top || r > w.bottom)
                  ? untouched(line, kScreenCols)
                  : untouched(line, w.left - 1) && untouched(line + w.right, kScreenCols - w.right);
    if (!ok) fail("cell outside the window written", r, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const uint8_t flags = data[0];
  zarn::LocalTerminal term({.avatar = (flags & 1) == 0, .mono = (flags & 2) != 0});
  const bool byte_at_a_time = (flags & 4) != 0;
  // Rows 0 and 26 are impossible windows too.
  const int last_door_row = data[1] % 27;
  term.local_terminal_init(last_door_row);
  Window w = window_for(1, 1, kScreenCols, last_door_row);
  if (flags & 8) {
    // Bounds from -2 up, so that zero and negative ones are tried too.
    const int left = data[2] - 2, top = data[3] - 2, right = data[4] - 2, bottom = data[5] - 2;
    term.set_local_window(left, top, right, bottom);
    w = window_for(left, top, right, bottom);
  }
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      if (!w.contains(r, c)) term.screen_write().cell(r, c) = kSentinel;
    }
  }
  check_cursor(term, w, false);
  check_outside(term, w);

  std::string_view text(reinterpret_cast<const char*>(data) + 6, size - 6);
  if (byte_at_a_time) {
    size_t fed = 0;
    for (char b : text) {
      term.emulate_byte(static_cast<uint8_t>(b));
      check_cursor(term, w, false);
      if (++fed % 16 == 0) check_outside(term, w);
    }
    check_outside(term, w);
    return 0;
  }
  // The door sends a screen a print at a time; a line a feed keeps states
  // that run across feeds in play.
  while (!text.empty()) {
    size_t end = text.find('\n');
    size_t n = end == std::string_view::npos ? text.size() : end + 1;
    term.local_display(text.substr(0, n));
    check_cursor(term, w, true);
    check_outside(term, w);
    text.remove_prefix(n);
  }
  return 0;
}
