#include "term/output.h"

#include <gtest/gtest.h>

#include <string>

namespace zarn {
namespace {

// Records what reaches the line.
class CaptureLine : public NoLine {
 public:
  std::string sent;
  int comm_type() const override { return kCommHandedOver; }
  void comm_send_string(std::string_view b) override { sent.append(b); }
};

struct OutputFixture : ::testing::Test {
  CaptureLine line;
  DoorOutput out;
  LocalTerminal& term = out.sysop_view();
  int checks0 = 0, checks1 = 0;
  void SetUp() override {
    out.init_views(23);
    out.set_line(&line);
    out.set_session_check([this](int mode) { (mode == 0 ? checks0 : checks1)++; });
  }
  void mode(int m) { out.set_graphics_mode(m); }
};

// A terminal that clears without homing (a UTF-8 caller's): the caller's
// screen, which parses the stream, marks each ESC[2J and an ESC[H goes out
// after it, whole or split across prints at any point. Other erases, and a
// clear the caller's screen does not take as one, get none.
class HomingLine : public CaptureLine {
 public:
  bool clear_leaves_cursor() const override { return true; }
};

TEST(OutputHoming, AClearIsFollowedByAHome) {
  struct Case {
    const char* name;
    std::string in, want;
  } cases[] = {
      {"clear also homes", "\x1b[0m\x1b[2J", "\x1b[0m\x1b[2J\x1b[H"},
      {"two clears home twice", "\x1b[2J\x1b[2Jab", "\x1b[2J\x1b[H\x1b[2J\x1b[Hab"},
      {"other erases do not home", "\x1b[J\x1b[0J\x1b[22J\x1b[K", "\x1b[J\x1b[0J\x1b[22J\x1b[K"},
      {"ESC inside a sequence starts another", "\x1b[1\x1b[2J", "\x1b[1\x1b[2J\x1b[H"},
      {"a glyph byte ends a sequence", "\x1b[2\x03J", "\x1b[2\x03J"},
      {"text after the clear", "\x1b[2J\xb2x", "\x1b[2J\x1b[H\xb2x"},
  };
  for (const Case& c : cases) {
    for (size_t at = 0; at <= c.in.size(); ++at) {
      HomingLine line;
      DoorOutput out;
      out.set_line(&line);
      out.door_print(std::string_view(c.in).substr(0, at));
      out.door_print(std::string_view(c.in).substr(at));
      EXPECT_EQ(line.sent, c.want) << c.name << ", split at " << at;
      // The caller's screen got the door's bytes, the homing changes nothing there.
      EXPECT_EQ(out.caller_screen().cursor_row(), out.caller_screen().screen().cursor_row) << c.name;
    }
  }
  CaptureLine plain;
  DoorOutput out;
  out.set_line(&plain);
  out.door_print("\x1b[2J");
  EXPECT_EQ(plain.sent, "\x1b[2J") << "a terminal that homes gets no ESC[H";
}

// A caller's screen of 24 rows: a line end on its last row goes out as a
// carriage return alone, whole or split across prints, on a terminal that
// homes after a clear or not; everywhere else the bytes are the door's.
TEST(OutputShortScreen, ALineEndOnTheLastRowNeverScrolls) {
  const std::string row23 = "\x1b[23;1H", row24 = "\x1b[24;1H";
  struct Case {
    const char* name;
    std::string in, want;
    bool homing = false;
  } cases[] = {
      {"on the last row", row24 + "ab\r\ncd", row24 + "ab\rcd"},
      {"a row above it", row23 + "ab\r\ncd\r\n", row23 + "ab\r\ncd\r"},
      {"a row past it is the last", "\x1b[25;1Hx\r\n", "\x1b[25;1Hx\r"},
      {"every one of several", row24 + "\r\n\n\r\n", row24 + "\r\r"},
      {"a wrap still scrolls", row24 + std::string(81, 'w') + "\r\n", row24 + std::string(81, 'w') + "\r"},
      {"with a clear that homes", row24 + "\n\x1b[2J\n", row24 + "\x1b[2J\x1b[H\n", true},
      {"a clear and a line end at once", row24 + "\x1b[2J" + row24 + "\n", row24 + "\x1b[2J\x1b[H" + row24, true},
  };
  for (const Case& c : cases) {
    for (size_t at = 0; at <= c.in.size(); ++at) {
      CaptureLine capture;
      HomingLine homing;
      CaptureLine& line = c.homing ? homing : capture;
      DoorOutput out;
      out.set_line(&line);
      out.set_caller_rows(24);
      out.door_print(std::string_view(c.in).substr(0, at));
      out.door_print(std::string_view(c.in).substr(at));
      EXPECT_EQ(line.sent, c.want) << c.name << ", split at " << at;
      EXPECT_LE(out.caller_screen().cursor_row(), 24) << c.name;
    }
  }
  // 25 rows or more, or nothing reported: every byte as it is.
  for (int rows : {25, 60, 0}) {
    CaptureLine line;
    DoorOutput out;
    out.set_line(&line);
    out.set_caller_rows(rows);
    out.door_print(row24 + "ab\r\n\x1b[25;1H\r\n");
    EXPECT_EQ(line.sent, row24 + "ab\r\n\x1b[25;1H\r\n") << rows;
  }
}

struct ColourCase {
  int mode;
  uint8_t from;
  int fg, bg;
  std::string want;
  uint8_t attr_after;  // after the local terminal has read the bytes
};

class ColourSequence : public OutputFixture, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourSequence, SendsOnlyWhatChanges) {
  const ColourCase& c = GetParam();
  mode(c.mode);
  term.current_attribute = c.from;
  out.door_set_colour(c.fg, c.bg);
  EXPECT_EQ(line.sent, c.want);
  EXPECT_EQ(term.current_attribute, c.attr_after);
  EXPECT_EQ(checks0, 1);  // the check runs even when nothing is sent
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ColourSequence,
    ::testing::Values(
        // ANSI: white to yellow needs bright then the foreground.
        ColourCase{1, 0x07, 14, 0, "\x1b[1m\x1b[33m", 14},
        // Bright white on blue to white on blue: reset, then the background again.
        ColourCase{1, 0x1F, 7, 1, "\x1b[0m\x1b[37m\x1b[44m", 0x17},
        ColourCase{1, 0x70, 4, 7, "\x1b[31m", 0x74},
        // A bright background goes out dark; the local screen keeps the blink bit.
        ColourCase{1, 0x70, 0, 15, "\x1b[47m", 0xF0},
        ColourCase{1, 0x0E, 14, 0, "", 0x0E},
        ColourCase{2, 0x1F, 15, 1, "", 0x1F},
        ColourCase{2, 0x07, 15, 1, std::string("\x16\x01\x1f", 3), 0x1F},
        ColourCase{0, 0x07, 14, 1, "", 0x07}));

TEST_F(OutputFixture, ClearScreenByMode) {
  mode(1);
  out.door_clear_screen();
  EXPECT_EQ(line.sent, "\x1b[0m\x1b[2J");
  EXPECT_EQ(checks0, 2);
  EXPECT_EQ(checks1, 1);
  for (int m : {0, 2}) {
    line.sent.clear();
    mode(m);
    out.door_clear_screen();
    EXPECT_EQ(line.sent, "\f") << "mode " << m;
  }
}

TEST_F(OutputFixture, GotoByMode) {
  mode(1);
  out.door_goto(12, 40);
  EXPECT_EQ(line.sent, "\x1b[12;40H");
  line.sent.clear();
  mode(2);
  out.door_goto(5, 10);
  EXPECT_EQ(line.sent, std::string("\x16\x08\x05\x0a", 4));
  EXPECT_EQ(term.cursor_row(), 5);
  EXPECT_EQ(term.cursor_col(), 10);
}

TEST_F(OutputFixture, AsciiGotoWalksWithLineEndsAndBlanks) {
  mode(0);
  out.door_print("\r\n");  // cursor at row 2, column 1
  line.sent.clear();
  out.door_goto(5, 10);
  EXPECT_EQ(line.sent, "\r\n\r\n\r\n" + std::string(10, ' '));
  EXPECT_EQ(term.cursor_row(), 5);
  EXPECT_EQ(term.cursor_col(), 11);
  line.sent.clear();
  out.door_goto(2, 1);  // above the cursor: no line ends, and the column is behind
  EXPECT_EQ(line.sent, "");
}

TEST_F(OutputFixture, CountedOperations) {
  mode(1);
  out.door_new_lines(0);
  out.door_new_lines(-3);
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(checks0, 0);
  out.door_new_lines(2);
  EXPECT_EQ(checks0, 2);  // one check per line end
  out.door_erase_chars(2);
  out.door_cursor_left(3);
  out.door_cursor_right(12);
  EXPECT_EQ(line.sent, "\r\n\r\n\b \b\b \b\x1b[3D\x1b[12C");
}

TEST_F(OutputFixture, BellAndRemoteTextSkipTheLocalScreen) {
  mode(1);
  out.door_bell();
  out.door_send_remote("XY");
  EXPECT_EQ(line.sent, "\aXY");
  EXPECT_EQ(term.screen().at(1, 1).ch, ' ');
  EXPECT_EQ(checks0, 0);
  out.door_print_unchecked("AB");
  EXPECT_EQ(term.screen().at(1, 1).ch, 'A');
  EXPECT_EQ(checks0, 0);
}

TEST_F(OutputFixture, EmptyPrintStillChecks) {
  out.door_print("");
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(checks0, 1);
}

}  // namespace
}  // namespace zarn
