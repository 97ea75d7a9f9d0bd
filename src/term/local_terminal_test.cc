#include "term/local_terminal.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "term/test_support.h"

namespace zarn {
namespace {

using testing::at;
using testing::blank_rows;
using testing::bytes;
using testing::expect_case;
using testing::kEsc;
using testing::row_text;
using testing::snapshot;
using testing::TermCase;
using testing::TermOptions;

TEST(LocalTerminal, StartsBlankAtTheWindowCorner) {
  LocalTerminal term;
  term.local_terminal_init(23);
  EXPECT_EQ("cursor 1,1 attr 7", snapshot(term));
  EXPECT_EQ(23, term.window_bottom());
}

TEST(LocalTerminal, PlainBytes) {
  const std::vector<TermCase> cases = {
      {"text advances the cursor", "", "abc", "cursor 1,4 attr 7; 1,1 [abc]"},
      {"CR LF starts the next row", "", "ab\r\ncd", "cursor 2,3 attr 7; 1,1 [ab]; 2,1 [cd]"},
      {"LF keeps the column", "", "ab\ncd", "cursor 2,5 attr 7; 1,1 [ab]; 2,3 [cd]"},
      {"CR alone returns to the left", "abc", "\rX", "cursor 1,2 attr 7; 1,1 [Xbc]"},
      {"0, 7 and high bytes are glyphs", "", bytes({0, 7, 128, 255, 1, 14}),
       R"(cursor 1,7 attr 7; 1,1 [\x00\x07\x80\xFF\x01\x0E])"},
      {"the last column wraps at once", at(5, 80), "A", "cursor 6,1 attr 7; 5,80 [A]"},
      {"the wrap carries on on the next row", at(5, 80), "AB", "cursor 6,2 attr 7; 5,80 [A]; 6,1 [B]"},
      {"the last cell of the window scrolls at once", at(23, 80), "A", "cursor 23,1 attr 7; 22,80 [A]"},
      {"LF past the bottom scrolls up", "top" + at(23, 1) + "bot", "\n", "cursor 23,4 attr 7; 22,1 [bot]"},
      {"the freed bottom row takes the current attribute", at(23, 1) + kEsc + "[44m", "\n",
       "cursor 23,1 attr 23" + blank_rows(23, 23, 23)},
      {"BS at the left edge does nothing", "", "\b", "cursor 1,1 attr 7"},
      {"BS blanks the cell it moves onto", "abc" + kEsc + "[44m", "\b", "cursor 1,3 attr 23; 1,1 [ab]; 1,3 [ ]/23"},
      {"TAB from column 1", "", "\t", "cursor 1,8 attr 7"},
      {"TAB from column 8", at(1, 8), "\t", "cursor 1,16 attr 7"},
      {"TAB from column 79 stops at the right", at(1, 79), "\t", "cursor 1,80 attr 7"},
      {"TAB at column 80 stays", at(1, 80), "\t", "cursor 1,80 attr 7"},
      {"form feed clears the window in cyan", "abc" + at(23, 5) + kEsc + "[44m", "\f",
       "cursor 1,1 attr 3" + blank_rows(1, 23, 3)},
  };
  for (const auto& c : cases) expect_case(c);
}

TEST(LocalTerminal, CursorSequences) {
  const std::vector<TermCase> cases = {
      {"position", "", kEsc + "[10;20H", "cursor 10,20 attr 7"},
      {"position past the window is held at its edges", "", kEsc + "[30;90H", "cursor 23,80 attr 7"},
      {"no parameters home the cursor", at(5, 5), kEsc + "[H", "cursor 1,1 attr 7"},
      {"zeros count as ones", at(5, 5), kEsc + "[0;0H", "cursor 1,1 attr 7"},
      {"an empty slot is refilled by the next number", "", kEsc + "[;5H", "cursor 5,1 attr 7"},
      {"f positions too", "", kEsc + "[7;3f", "cursor 7,3 attr 7"},
      {"the largest number", "", kEsc + "[1989;1989H", "cursor 23,80 attr 7"},
      {"up stops at the window top", at(3, 4), kEsc + "[5A", "cursor 1,4 attr 7"},
      {"up without a count moves one", at(3, 4), kEsc + "[A", "cursor 2,4 attr 7"},
      {"down stops at the bottom without scrolling", "x" + at(22, 1), kEsc + "[9B", "cursor 23,1 attr 7; 1,1 [x]"},
      {"right", at(2, 2), kEsc + "[3C", "cursor 2,5 attr 7"},
      {"right stops at the window right", at(2, 2), kEsc + "[99C", "cursor 2,80 attr 7"},
      {"left by 0 moves one", at(2, 5), kEsc + "[0D", "cursor 2,4 attr 7"},
      {"left stops at the window left", at(2, 5), kEsc + "[9D", "cursor 2,1 attr 7"},
      {"save and restore", at(5, 6), kEsc + "[s" + at(10, 10) + "x" + kEsc + "[u", "cursor 5,6 attr 7; 10,10 [x]"},
      {"restore without a save goes to the window corner", at(5, 6), kEsc + "[u", "cursor 1,1 attr 7"},
      {"J clears the whole window and homes", "abc" + at(9, 9) + kEsc + "[44m", kEsc + "[J",
       "cursor 1,1 attr 23" + blank_rows(1, 23, 23)},
      {"0J clears the whole window too", "abc" + at(9, 9), kEsc + "[0J", "cursor 1,1 attr 7"},
      {"2J clears the whole window", "abc" + at(9, 9), kEsc + "[2J", "cursor 1,1 attr 7"},
      {"K blanks to the right, the cursor stays", "abcdef" + at(1, 3) + kEsc + "[44m", kEsc + "[1K",
       "cursor 1,3 attr 23; 1,1 [ab]; 1,3 [" + std::string(78, ' ') + "]/23"},
      {"n makes no reply and shows nothing", "", kEsc + "[6n", "cursor 1,1 attr 7"},
  };
  for (const auto& c : cases) expect_case(c);
}

TEST(LocalTerminal, Colours) {
  const std::vector<TermCase> cases = {
      {"bright yellow on blue", "", kEsc + "[1;33;44m", "cursor 1,1 attr 30"},
      {"reverse keeps bright where it is", kEsc + "[1;37;44m", kEsc + "[7m", "cursor 1,1 attr 121"},
      {"reset then blink", kEsc + "[1;33m", kEsc + "[0m" + kEsc + "[5m", "cursor 1,1 attr 135"},
      {"no parameter resets", kEsc + "[1;33;44m", kEsc + "[m", "cursor 1,1 attr 7"},
      {"red foreground", "", kEsc + "[31m", "cursor 1,1 attr 4"},
      {"red background", "", kEsc + "[41m", "cursor 1,1 attr 71"},
      {"a foreground keeps bright", kEsc + "[1m", kEsc + "[32m", "cursor 1,1 attr 10"},
      {"a background keeps blink", kEsc + "[5m", kEsc + "[44m", "cursor 1,1 attr 151"},
      {"unknown renditions change nothing", kEsc + "[31m", kEsc + "[2;3;4;6;8;9;29;38;39;48m", "cursor 1,1 attr 4"},
      {"an eleventh number is dropped", "", kEsc + "[1;1;1;1;1;1;1;1;1;1;44m", "cursor 1,1 attr 15"},
      {"text takes the colour", kEsc + "[1;33;44m", "hi", "cursor 1,3 attr 30; 1,1 [hi]/30"},
  };
  for (const auto& c : cases) expect_case(c);
}

TEST(LocalTerminal, MonochromeIgnoresAnsiColours) {
  const TermOptions mono{.mono_display = true};
  const std::vector<TermCase> cases = {
      {"foreground", "", kEsc + "[31m", "cursor 1,1 attr 7"},
      {"background", "", kEsc + "[41m", "cursor 1,1 attr 7"},
      {"bright still applies", "", kEsc + "[1;31m", "cursor 1,1 attr 15"},
      {"reverse still applies", "", kEsc + "[7m", "cursor 1,1 attr 112"},
      {"the AVATAR attribute still applies", "", bytes({22, 1, 4}), "cursor 1,1 attr 4"},
  };
  for (const auto& c : cases) expect_case(c, mono);
}

TEST(LocalTerminal, SequencesItDoesNotKnowAreShown) {
  const std::vector<TermCase> cases = {
      {"a private sequence shows its tail", "", kEsc + "[?7h", "cursor 1,4 attr 7; 1,1 [?7h]"},
      {"ESC before another byte is dropped", "", kEsc + "x", "cursor 1,2 attr 7; 1,1 [x]"},
      {"ESC inside a sequence starts a new one", "", kEsc + "[1;3" + kEsc + "[5;5H", "cursor 5,5 attr 7"},
      {"a number past the limit abandons the sequence", "", kEsc + "[1990H", "cursor 1,3 attr 7; 1,1 [0H]"},
      {"music: the numbers go, the byte after M shows", "", kEsc + "[2Mx", "cursor 1,2 attr 7; 1,1 [x]"},
      {"music text is swallowed up to byte 14", at(4, 4), kEsc + "[MFT120 L4 CDE" + bytes({22, 25, 14}) + "ok",
       "cursor 4,6 attr 7; 4,4 [ok]"},
      {"ESC ends music and starts a sequence", "", kEsc + "[MFabc" + kEsc + "[5;5H", "cursor 5,5 attr 7"},
  };
  for (const auto& c : cases) expect_case(c);
}

TEST(LocalTerminal, AvatarIntroducersVanishWhenNotInterpreted) {
  const TermOptions plain{.avatar_interpret = false};
  expect_case({"22 and 25 vanish, what follows is text", "", bytes({22, 1, 31}) + "x" + bytes({25}) + "y",
               R"(cursor 1,5 attr 7; 1,1 [\x01\x1Fxy])"},
              plain);
}

TEST(LocalTerminal, WindowBounds) {
  LocalTerminal term;
  term.local_terminal_init(30);
  EXPECT_EQ(25, term.window_bottom()) << "a bottom past the screen gives the whole screen";
  term.set_local_window(0, 0, 80, 23);
  EXPECT_EQ(25, term.window_bottom()) << "a corner off the screen gives the whole screen";
  EXPECT_EQ(1, term.cursor_row());
  EXPECT_EQ(1, term.cursor_col());
  term.local_terminal_init(25);
  EXPECT_EQ(25, term.window_bottom());
}

// A window smaller than the screen: positions are relative to it, text wraps
// and scrolls inside it, and not one cell outside it changes.
TEST(LocalTerminal, SmallWindow) {
  LocalTerminal term;
  term.local_terminal_init(23);
  term.screen_write().fill(1, 1, kScreenRows, kScreenCols, Cell{'.', 0x4F});
  const auto before = term.screen().cells;
  term.set_local_window(11, 6, 15, 7);
  EXPECT_EQ(6, term.cursor_row());
  EXPECT_EQ(11, term.cursor_col());
  term.local_display(kEsc + "[2;3HXY" + kEsc + "[H" + "abcdefgh\n" + kEsc + "[s\rZ" + kEsc + "[u" + kEsc + "[99A" +
                     kEsc + "[99D");
  EXPECT_EQ("..........fghY......", row_text(term, 6).substr(0, 20));
  EXPECT_EQ("..........Z    .....", row_text(term, 7).substr(0, 20));
  EXPECT_EQ(6, term.cursor_row());
  EXPECT_EQ(11, term.cursor_col());
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      if (r >= 6 && r <= 7 && c >= 11 && c <= 15) continue;
      ASSERT_EQ(before[(r - 1) * kScreenCols + c - 1], term.screen().at(r, c)) << r << "," << c;
    }
  }
}

TEST(LocalTerminal, ScrollAreaStaysInTheWindow) {
  LocalTerminal term;
  term.local_terminal_init(23);
  term.screen_write().cell(24, 1) = Cell{'S', 0x70};
  term.screen_write().cell(25, 80) = Cell{'T', 0x70};
  term.local_display(at(23, 1) + "last");
  term.local_scroll_area(1, 20, 1, 25, 80, 1, 0x1F);
  EXPECT_EQ("cursor 23,5 attr 7" + blank_rows(20, 20, 31) + "; 24,1 [S]/112; 25,80 [T]/112", snapshot(term));
  term.local_scroll_area(0, 0, 0, 99, 99, 0, 7);
  EXPECT_EQ("cursor 23,5 attr 7; 24,1 [S]/112; 25,80 [T]/112", snapshot(term));
  term.local_scroll_area(0, 10, 10, 5, 20, 1, 0x1F);
  EXPECT_EQ("cursor 23,5 attr 7; 24,1 [S]/112; 25,80 [T]/112", snapshot(term))
      << "an upside-down rectangle is left alone";
}

// Streams of random and hostile bytes: every call must leave the cursor in
// the window and every cell outside it as it was. The sanitizers catch any
// write past the screen; the replay limit keeps each stream's work bounded.
TEST(LocalTerminal, HostileStreamsStayInTheWindow) {
  const std::string alphabet =
      "\x1b\x1b[[;;0123456789HfABCDsuJKmnMF\r\n\b\t\f\x0e\x16\x16\x16"
      "\x19\x19\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d"
      "\xff\x80 x";
  for (uint32_t seed = 0; seed < 300; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % n); };
    LocalTerminal term;
    term.local_terminal_init(23);
    term.screen_write().fill(1, 1, kScreenRows, kScreenCols, Cell{'.', 0x4F});
    int left = 1, top = 1, right = 80, bottom = 23;
    if (seed % 3 == 1) {
      left = 1 + pick(80);
      right = left + pick(81 - left);
      top = 1 + pick(25);
      bottom = top + pick(26 - top);
      term.set_local_window(left, top, right, bottom);
    }
    const auto before = term.screen().cells;
    term.set_modes({.mono = seed % 5 == 0});
    for (int chunk = 0; chunk < 40; ++chunk) {
      std::string text;
      const int length = pick(100);
      for (int i = 0; i < length; ++i) {
        text.push_back(pick(4) == 0 ? static_cast<char>(pick(256)) : alphabet[pick(static_cast<int>(alphabet.size()))]);
      }
      term.local_display(text);
      ASSERT_GE(term.cursor_row(), top) << "seed " << seed;
      ASSERT_LE(term.cursor_row(), bottom) << "seed " << seed;
      ASSERT_GE(term.cursor_col(), left) << "seed " << seed;
      ASSERT_LE(term.cursor_col(), right) << "seed " << seed;
      ASSERT_EQ(term.cursor_row(), term.screen().cursor_row);
      ASSERT_EQ(term.cursor_col(), term.screen().cursor_col);
    }
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= kScreenCols; ++c) {
        if (r >= top && r <= bottom && c >= left && c <= right) continue;
        ASSERT_EQ(before[(r - 1) * kScreenCols + c - 1], term.screen().at(r, c))
            << "seed " << seed << " cell " << r << "," << c;
      }
    }
  }
}

// Scrolls turn a ring of rows (inside one feed, and across feeds for a
// screen that keeps its rows turned): the cells come out as if every row
// had moved, whatever the window, the pieces and the sequences in between.
TEST(LocalTerminalRing, TurnedRowsReadAsMovedRows) {
  std::mt19937 rng(7);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::string parts[] = {"abc ",
                               "\r\n",
                               "\n",
                               "\x1b[2J",
                               "\x1b[K",
                               "\x1b[5;1H",
                               "\x1b[23;70H",
                               "\f",
                               "\x1b[s",
                               "\x1b[u",
                               "\b",
                               "\x16\x07",
                               "\x16\x0a\x02\x03\x04\x05\x06",
                               "xyz\xb2"};
  for (int bottom : {23, 25, 10}) {
    for (int left : {1, 3}) {
      LocalTerminal plain, turned;
      plain.local_terminal_init(bottom);
      turned.local_terminal_init(bottom);
      plain.set_local_window(left, 1, kScreenCols, bottom);
      turned.set_local_window(left, 1, kScreenCols, bottom);
      turned.keep_rows_turned();
      for (int feed = 0; feed < 300; ++feed) {
        std::string text;
        for (int k = pick(40); k > 0; --k) text += parts[pick(static_cast<int>(std::size(parts)))];
        // The plain one takes it byte by byte, so no scroll of its own turns a ring.
        for (char c : text) plain.emulate_byte(static_cast<uint8_t>(c));
        turned.local_display(text);
        if (pick(3) == 0) {
          ASSERT_EQ(turned.screen().cells, plain.screen().cells) << bottom << " " << left << " feed " << feed;
        }
      }
      ASSERT_EQ(turned.screen().cells, plain.screen().cells) << bottom << " " << left;
    }
  }
}

}  // namespace
}  // namespace zarn
