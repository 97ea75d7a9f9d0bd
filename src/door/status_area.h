#pragma once
// The status area: the console rows below the door's window (24 and 25 as
// the door starts), written into the sysop view's cells through the view's
// one writer (ScreenWrite), never through the emulator and never to the
// caller.
#include <string_view>

#include "codec/screen.h"
#include "term/screen_write.h"

namespace zarn {

/// The rows below the window on one screen, in one attribute.
class StatusArea {
 public:
  explicit StatusArea(ScreenWrite& screen) : screen_(screen) {}

  /// Where the area begins (the row after the last door row), its colour,
  /// and whether it is shown at all.
  void place(int first_row, int attribute, bool on) {
    first_row_ = first_row;
    attribute_ = attribute;
    on_ = on;
  }
  bool on() const { return on_; }
  int first_row() const { return first_row_; }

  /// Text at a row and column in the area's attribute, cut at column 80.
  void write(std::string_view text, int row, int col) { write(text, row, col, attribute_); }
  /// The same in any attribute, on any row.
  void write(std::string_view text, int row, int col, int attribute) {
    screen_.text(row, col, text, static_cast<uint8_t>(attribute));
  }
  /// Blanks every row of the area (when it is shown).
  void clear();
  /// Blanks row 25 and centres `text` on it.
  void message(std::string_view text);

 private:
  ScreenWrite& screen_;
  int first_row_ = kScreenRows - 1;
  int attribute_ = 7;
  bool on_ = true;
};

}  // namespace zarn
