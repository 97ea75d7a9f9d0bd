#include "term/repaint.h"

#include "codec/text_ops.h"
#include "term/output.h"

namespace zarn {
namespace {

// Runs of this many cleared cells are jumped over with a cursor move.
constexpr int kSkipRun = 8;

// What a terminal shows as a glyph: the card suits (1-6, which the door
// itself prints as text) and the printable bytes.
bool shown_as_glyph(uint8_t b) { return (b >= 1 && b <= 6) || (b >= 32 && b != 127); }

struct Painter {
  int mode;
  std::string out;
  int attribute = -1;  // unknown until the clear sets it

  void go(int row, int col) {
    if (mode >= 2) {
      out += "\x16\x08";
      out += static_cast<char>(row);
      out += static_cast<char>(col);
    } else {
      out += "\x1b[" + number_text(row) + ";" + number_text(col) + "H";
    }
  }

  void colour(uint8_t a) {
    if (a == attribute) return;
    attribute = a;
    if (mode >= 2) {
      out += "\x16\x01";
      out += static_cast<char>(a);
      return;
    }
    // One whole selection from the reset, so nothing of the last one lingers.
    out += "\x1b[0";
    if (a & 8) out += ";1";
    if (a & 128) out += ";5";
    out += ';';
    out += kAnsiForeground[a & 7].substr(2, 2);
    out += ';';
    out += kAnsiBackground[(a >> 4) & 7].substr(2, 2);
    out += 'm';
  }

  /// Clears the screen; returns the attribute the cleared cells have.
  uint8_t clear() {
    if (mode >= 2) {
      out += "\f";
      attribute = 3;  // a form feed leaves the screen cyan on black
    } else {
      out += bytes::kAnsiReset;
      out += "\x1b[2J";
      attribute = 7;
    }
    return static_cast<uint8_t>(attribute);
  }
};

}  // namespace

std::string repaint_bytes(const LocalTerminal& view, int graphics_mode) {
  if (graphics_mode <= 0) return {};
  const ScreenWrite& s = view.screen_write();
  Painter p{graphics_mode, {}};
  const Cell blank{' ', p.clear()};
  auto cell = [&](int row, int col) {
    Cell c = s.cell(row, col);
    if (!shown_as_glyph(c.ch)) c.ch = ' ';
    return c;
  };
  auto is_blank = [&](int row, int col) {
    Cell c = cell(row, col);
    return c.ch == blank.ch && c.attr == blank.attr;
  };
  for (int row = 1; row <= kScreenRows; ++row) {
    int last = row == kScreenRows ? kScreenCols - 1 : kScreenCols;
    while (last >= 1 && is_blank(row, last)) --last;
    int col = 1;
    bool placed = false;
    while (col <= last) {
      int run = 0;
      while (col + run <= last && is_blank(row, col + run)) ++run;
      if (run >= kSkipRun || !placed) {
        col += run;
        p.go(row, col);
        placed = true;
        run = 0;
      }
      for (; run > 0; --run, ++col) {
        p.colour(blank.attr);
        p.out += ' ';
      }
      if (col > last) break;
      Cell c = cell(row, col++);
      p.colour(c.attr);
      p.out += static_cast<char>(c.ch);
    }
  }
  p.colour(view.attribute());
  p.go(view.cursor_row(), view.cursor_col());
  return p.out;
}

}  // namespace zarn
