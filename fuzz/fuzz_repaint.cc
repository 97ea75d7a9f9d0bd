// The chat's end draws the caller's screen afresh from the door's view of
// it. Input: a mode byte (ANSI or AVATAR), then the bytes the caller's
// screen got. The repaint, fed to a terminal that shows something else, must
// leave the same cells (bytes a terminal acts on shown as blanks, the last
// cell of row 25 left alone), the same colour and the same cursor.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "term/local_terminal.h"
#include "term/repaint.h"

namespace {

[[noreturn]] void fail(const char* what, int a, int b) {
  std::fprintf(stderr, "repaint invariant broken: %s (%d, %d)\n", what, a, b);
  std::abort();
}

bool shown_as_glyph(uint8_t b) { return (b >= 1 && b <= 6) || (b >= 32 && b != 127); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int mode = (data[0] & 1) ? 2 : 1;
  zarn::LocalTerminal view;
  view.local_terminal_init(zarn::kScreenRows);
  view.local_display(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

  zarn::LocalTerminal caller;
  caller.local_terminal_init(zarn::kScreenRows);
  caller.local_display("\x1b[1;33;41m" + std::string(zarn::kScreenRows * zarn::kScreenCols - 1, '%'));
  caller.local_display(zarn::repaint_bytes(view, mode));

  for (int r = 1; r <= zarn::kScreenRows; ++r) {
    for (int c = 1; c <= zarn::kScreenCols; ++c) {
      if (r == zarn::kScreenRows && c == zarn::kScreenCols) continue;
      zarn::Cell want = view.screen().at(r, c);
      if (!shown_as_glyph(want.ch)) want.ch = ' ';
      const zarn::Cell got = caller.screen().at(r, c);
      if (got.ch != want.ch || got.attr != want.attr) fail("cell differs", r, c);
    }
  }
  if (caller.attribute() != view.attribute()) fail("colour differs", caller.attribute(), view.attribute());
  if (caller.cursor_row() != view.cursor_row() || caller.cursor_col() != view.cursor_col())
    fail("cursor differs", caller.cursor_row(), caller.cursor_col());
  return 0;
}
