#include "term/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace zarn::testing {

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

namespace {

void append_glyph(std::string& out, uint8_t ch) {
  if (ch >= 32 && ch <= 126) {
    out.push_back(static_cast<char>(ch));
  } else {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", ch);
    out += hex;
  }
}

}  // namespace

std::string snapshot(const LocalTerminal& term) {
  const ScreenWrite& screen = term.screen_write();
  std::string out = "cursor " + std::to_string(term.cursor_row()) + "," + std::to_string(term.cursor_col()) + " attr " +
                    std::to_string(term.attribute());
  const Cell blank{};
  for (int r = 1; r <= kScreenRows; ++r) {
    int c = 1;
    while (c <= kScreenCols) {
      if (screen.cell(r, c) == blank) {
        ++c;
        continue;
      }
      // A run: same attribute, trailing default blanks left out.
      const uint8_t attr = screen.cell(r, c).attr;
      int end = c;
      while (end + 1 <= kScreenCols && screen.cell(r, end + 1).attr == attr) ++end;
      int last = end;
      while (screen.cell(r, last) == blank) --last;
      std::string text;
      for (int i = c; i <= last; ++i) append_glyph(text, screen.cell(r, i).ch);
      out += "; " + std::to_string(r) + "," + std::to_string(c) + " [" + text + "]";
      if (attr != 7) out += "/" + std::to_string(attr);
      c = last + 1;
    }
  }
  return out;
}

std::string row_text(const LocalTerminal& term, int row) {
  std::string out;
  for (int c = 1; c <= kScreenCols; ++c) out.push_back(static_cast<char>(term.screen_write().cell(row, c).ch));
  return out;
}

std::string blank_rows(int first, int last, int attr) {
  std::string out;
  for (int r = first; r <= last; ++r) {
    out += "; " + std::to_string(r) + ",1 [" + std::string(kScreenCols, ' ') + "]/" + std::to_string(attr);
  }
  return out;
}

namespace {

LocalTerminal fresh_terminal(const TermCase& c, const TermOptions& options) {
  LocalTerminal term({.avatar = options.avatar_interpret, .mono = options.mono_display});
  term.local_terminal_init(options.last_door_row);
  term.local_display(c.setup);
  return term;
}

}  // namespace

void expect_case(const TermCase& c, const TermOptions& options) {
  SCOPED_TRACE(c.name);
  {
    LocalTerminal term = fresh_terminal(c, options);
    term.local_display(c.input);
    EXPECT_EQ(c.expected, snapshot(term)) << "fed whole";
    EXPECT_EQ(term.screen().cursor_row, term.cursor_row()) << "hardware cursor row";
    EXPECT_EQ(term.screen().cursor_col, term.cursor_col()) << "hardware cursor column";
  }
  {
    LocalTerminal term = fresh_terminal(c, options);
    for (char b : c.input) term.emulate_byte(static_cast<uint8_t>(b));
    EXPECT_EQ(c.expected, snapshot(term)) << "fed byte by byte";
  }
  for (size_t k = 1; k < c.input.size(); ++k) {
    LocalTerminal term = fresh_terminal(c, options);
    term.local_display(std::string_view(c.input).substr(0, k));
    term.local_display(std::string_view(c.input).substr(k));
    EXPECT_EQ(c.expected, snapshot(term)) << "split after byte " << k;
  }
}

}  // namespace zarn::testing
