#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/local_terminal.h"
#include "term/test_support.h"

namespace zarn {
namespace {

using testing::at;
using testing::blank_rows;
using testing::bytes;
using testing::expect_case;
using testing::kEsc;
using testing::snapshot;
using testing::TermCase;

/// A full first row of digits, with the cursor put back at `col`.
const std::string kDigits = [] {
  std::string s;
  for (int i = 0; i < 80; ++i) s.push_back(static_cast<char>('0' + i % 10));
  return s;
}();
std::string digits_row_at(int col) { return kDigits + at(1, col); }

std::string edited(std::string row, int col, const std::string& insert, size_t erase = 0) {
  row.erase(col - 1, erase);
  row.insert(col - 1, insert);
  row.resize(80, ' ');
  return row;
}

TEST(Avatar, AttributeAndCursorCommands) {
  const std::vector<TermCase> cases = {
      {"set attribute", "", bytes({22, 1, 31}) + "x", "cursor 1,2 attr 31; 1,1 [x]/31"},
      {"an attribute of 27 is data, not an ESC", "", bytes({22, 1, 27}) + "x", "cursor 1,2 attr 27; 1,1 [x]/27"},
      {"blink on", bytes({22, 1, 30}), bytes({22, 2}), "cursor 1,1 attr 158"},
      {"up", at(5, 5), bytes({22, 3}), "cursor 4,5 attr 7"},
      {"up stops at the top", at(1, 5), bytes({22, 3}), "cursor 1,5 attr 7"},
      {"down", at(5, 5), bytes({22, 4}), "cursor 6,5 attr 7"},
      {"down stops at the bottom without scrolling", "x" + at(23, 5), bytes({22, 4}), "cursor 23,5 attr 7; 1,1 [x]"},
      {"left", at(5, 5), bytes({22, 5}), "cursor 5,4 attr 7"},
      {"left stops at the window left", at(5, 1), bytes({22, 5}), "cursor 5,1 attr 7"},
      {"right", at(5, 5), bytes({22, 6}), "cursor 5,6 attr 7"},
      {"right stops at the window right", at(5, 80), bytes({22, 6}), "cursor 5,80 attr 7"},
      {"locate", "", bytes({22, 8, 5, 10}), "cursor 5,10 attr 7"},
      {"locate past the window is held at its edges", "", bytes({22, 8, 30, 100}), "cursor 23,80 attr 7"},
      {"locate at 0,0 is the corner", at(5, 5), bytes({22, 8, 0, 0}), "cursor 1,1 attr 7"},
      {"an ESC among the arguments is a row", "", bytes({22, 8, 27, 5}), "cursor 23,5 attr 7"},
      {"clear to end of line", std::string(50, 'a') + bytes({22, 1, 23}) + at(1, 40), bytes({22, 7}),
       "cursor 1,40 attr 23; 1,1 [" + std::string(39, 'a') + "]; 1,40 [" + std::string(41, ' ') + "]/23"},
      {"an unknown command byte is drawn", "", bytes({22}) + "A", "cursor 1,2 attr 7; 1,1 [A]"},
      {"ESC as the command byte starts a sequence", "", bytes({22}) + kEsc + "[5C", "cursor 1,6 attr 7"},
      {"22 as the command byte starts a new command", "", bytes({22, 22, 1, 31}), "cursor 1,1 attr 31"},
      {"ESC after a command is a new sequence", "", bytes({22, 1, 31}) + kEsc + "[0m", "cursor 1,1 attr 7"},
  };
  for (const auto& c : cases) expect_case(c);
}

TEST(Avatar, InsertAndDelete) {
  const std::vector<TermCase> cases = {
      {"insert shifts the row right, the last cell is lost", digits_row_at(10), bytes({22, 9}) + "X",
       "cursor 1,11 attr 7; 1,1 [" + edited(kDigits, 10, "X") + "]"},
      {"insert stays on for more text", digits_row_at(10), bytes({22, 9}) + "XY",
       "cursor 1,12 attr 7; 1,1 [" + edited(kDigits, 10, "XY") + "]"},
      {"another command ends insert", digits_row_at(10), bytes({22, 9}) + "X" + bytes({22, 6}) + "Y",
       "cursor 1,13 attr 7; 1,1 [" + edited(kDigits, 10, "X9Y", 2) + "]"},
      {"an ESC sequence leaves insert on", digits_row_at(10), bytes({22, 9}) + kEsc + "[C" + "X",
       "cursor 1,12 attr 7; 1,1 [" + edited(kDigits, 11, "X") + "]"},
      {"insert at the window right just writes", digits_row_at(80), bytes({22, 9}) + "X",
       "cursor 2,1 attr 7; 1,1 [" + edited(kDigits, 80, "X", 1) + "]"},
      {"a repeated character overwrites in insert mode", digits_row_at(10), bytes({22, 9, 25}) + "*" + bytes({3}) + "Z",
       "cursor 1,14 attr 7; 1,1 [" + edited(edited(kDigits, 10, "***", 3), 13, "Z") + "]"},
      {"delete pulls the row left, the right cell is blank", digits_row_at(10), bytes({22, 14}),
       "cursor 1,10 attr 7; 1,1 [" + edited(kDigits, 10, "", 1).substr(0, 79) + "]"},
      {"delete at the window right", digits_row_at(80) + bytes({22, 1, 31}), bytes({22, 14}),
       "cursor 1,80 attr 31; 1,1 [" + kDigits.substr(0, 79) + "]; 1,80 [ ]/31"},
  };
  for (const auto& c : cases) expect_case(c);
}

TEST(Avatar, Rectangles) {
  const std::string rows = "abcd\r\nefgh\r\nijkl\r\nmnop";
  const std::vector<TermCase> cases = {
      {"scroll area up", rows, bytes({22, 10, 1, 1, 1, 3, 80}),
       "cursor 4,5 attr 7; 1,1 [efgh]; 2,1 [ijkl]; 4,1 [mnop]"},
      {"scroll area up blanks in the current attribute", rows + bytes({22, 1, 23}), bytes({22, 10, 2, 1, 1, 3, 80}),
       "cursor 4,5 attr 23; 1,1 [ijkl]" + blank_rows(2, 3, 23) + "; 4,1 [mnop]"},
      {"scroll area down", rows, bytes({22, 11, 1, 2, 1, 4, 80}),
       "cursor 4,5 attr 7; 1,1 [abcd]; 3,1 [efgh]; 4,1 [ijkl]"},
      {"scroll part of the columns up", rows, bytes({22, 10, 1, 1, 2, 3, 3}),
       "cursor 4,5 attr 7; 1,1 [afgd]; 2,1 [ejkh]; 3,1 [i  l]; 4,1 [mnop]"},
      {"scroll part of the columns down", rows, bytes({22, 11, 2, 1, 2, 4, 3}),
       "cursor 4,5 attr 7; 1,1 [a  d]; 2,1 [e  h]; 3,1 [ibcl]; 4,1 [mfgp]"},
      {"0 lines blanks the area", rows, bytes({22, 10, 0, 2, 1, 3, 80}), "cursor 4,5 attr 7; 1,1 [abcd]; 4,1 [mnop]"},
      {"more lines than the area blanks it", rows, bytes({22, 11, 200, 1, 2, 4, 3}),
       "cursor 4,5 attr 7; 1,1 [a  d]; 2,1 [e  h]; 3,1 [i  l]; 4,1 [m  p]"},
      {"the area is held in the window", at(22, 1) + "v" + at(23, 1) + "w", bytes({22, 11, 1, 22, 0, 200, 200}),
       "cursor 23,2 attr 7; 23,1 [v]"},
      {"clear area of 0, 0 is the cursor cell", "abc" + at(1, 2), bytes({22, 12, 31, 0, 0}),
       "cursor 1,2 attr 7; 1,1 [a]; 1,2 [ ]/31; 1,3 [c]"},
      {"clear area reaches lines and columns past the cursor", rows + at(1, 2), bytes({22, 12, 31, 1, 2}),
       "cursor 1,2 attr 7; 1,1 [a]; 1,2 [   ]/31; 2,1 [e]; 2,2 [   ]/31; 3,1 [ijkl]; "
       "4,1 [mnop]"},
      {"fill area", at(5, 10), bytes({22, 13, 31, '#', 1, 2}), "cursor 5,10 attr 7; 5,10 [###]/31; 6,10 [###]/31"},
      {"fill area is held in the window", at(23, 79), bytes({22, 13, 112, '+', 5, 5}),
       "cursor 23,79 attr 7; 23,79 [++]/112"},
  };
  for (const auto& c : cases) expect_case(c);
}

TEST(Avatar, RepeatCharacter) {
  const std::vector<TermCase> cases = {
      {"repeat wraps to the next row", at(1, 78), bytes({25, '*', 5}), "cursor 2,3 attr 7; 1,78 [***]; 2,1 [**]"},
      {"a count of 0 writes nothing", "", bytes({25, '*', 0}) + "x", "cursor 1,2 attr 7; 1,1 [x]"},
      {"control bytes are repeated as glyphs", "", bytes({25, 10, 2, 25, 27, 1}),
       R"(cursor 1,4 attr 7; 1,1 [\x0A\x0A\x1B])"},
      {"repeat scrolls at the bottom", at(23, 80), bytes({25, '=', 2}), "cursor 23,2 attr 7; 22,80 [=]; 23,1 [=]"},
      {"repeat in the current attribute", bytes({22, 1, 30}), bytes({25, 'o', 3}), "cursor 1,4 attr 30; 1,1 [ooo]/30"},
  };
  for (const auto& c : cases) expect_case(c);
}

TEST(Avatar, RepeatPattern) {
  const std::vector<TermCase> cases = {
      {"a pattern three times", "", bytes({22, 25, 2, 'a', 'b', 3}), "cursor 1,7 attr 7; 1,1 [ababab]"},
      {"a count of 0 draws nothing", "", bytes({22, 25, 2, 'a', 'b', 0}) + "x", "cursor 1,2 attr 7; 1,1 [x]"},
      {"codes in a pattern act as from the line", "", bytes({22, 25, 4, 'x', 27, '[', 'C', 3}),
       "cursor 1,7 attr 7; 1,1 [x x x]"},
      {"colours in a pattern", "", bytes({22, 25, 5, 22, 1, 31, 'a', 'b', 2}), "cursor 1,5 attr 31; 1,1 [abab]/31"},
      {"an ESC in a pattern is a pattern byte", "", bytes({22, 25, 1, 27, 2}) + "[5Cx", "cursor 1,7 attr 7; 1,6 [x]"},
      {"a nested pattern is written out", "", bytes({22, 25, 7, 22, 25, 2, 'a', 'b', 2, 'c', 2}),
       "cursor 1,11 attr 7; 1,1 [ababcababc]"},
      // Written out before the replay, the nested command is found where
      // the line would have read the 22 as the start of an attribute.
      {"nested commands are written out before the replay", "", bytes({22, 25, 7, 22, 1, 22, 25, 1, 'q', 2, 1}),
       "cursor 1,2 attr 113; 1,1 [q]/113"},
      {"a command left open by the pattern goes on from the line", "", bytes({22, 25, 2, 'a', 22, 2, 1, 31}) + "x",
       "cursor 1,4 attr 31; 1,1 [aa]; 1,3 [x]/31"},
      {"a pattern left pending by a replay is kept for its count", "", bytes({22, 25, 5, 22, 25, 2, 'a', 'b', 1, 3}),
       "cursor 1,7 attr 7; 1,1 [ababab]"},
      // Left in place, the nested 22, 25, 0 ended the replayed command in an
      // ANSI state, and its count byte acted with the parameters of the
      // last sequence: the cursor went to row 1.
      {"a nested pattern of length 0 expands to nothing", at(1, 1) + bytes({22, 8, 3, 1}),
       bytes({22, 25, 5, 22, 25, 0, 'H', 'X', 1}), "cursor 3,2 attr 7; 3,1 [X]"},
      {"a length of 0 leaves the next bytes read as ANSI", "", bytes({22, 25, 0}) + "5;5H", "cursor 5,5 attr 7"},
      {"255 bytes 255 times is drawn in full", "", bytes({22, 25, 255}) + std::string(255, '.') + bytes({255}),
       "cursor 23,66 attr 7; 1,1 [" + std::string(80, '.') + "]" +
           [] {
             std::string s;
             for (int r = 2; r <= 22; ++r) s += "; " + std::to_string(r) + ",1 [" + std::string(80, '.') + "]";
             return s + "; 23,1 [" + std::string(65, '.') + "]";
           }()},
  };
  for (const auto& c : cases) expect_case(c);
}

// One repeat command from the line may cost 64 KiB of nested expansion and
// replay together; the rest is dropped and the line's next bytes act as usual.
TEST(Avatar, RepeatPatternWorkIsBounded) {
  const std::string x_row = std::string(80, 'x');
  std::string full_rows;
  for (int r = 1; r <= 22; ++r) full_rows += "; " + std::to_string(r) + ",1 [" + x_row + "]";
  const std::vector<TermCase> cases = {
      // 510 bytes of expansion leave 65026 to replay of the 130050 asked for.
      {"the replay stops at the limit", "", bytes({22, 25, 10, 22, 25, 1, 'x', 255, 22, 25, 1, 'x', 255, 255}),
       "cursor 23,67 attr 7" + full_rows + "; 23,1 [" + std::string(66, 'x') + "]"},
      {"an expansion past the limit drops the command", "",
       bytes({22, 25, 9, 22, 25, 5, 22, 25, 1, 'x', 255, 255, 1}) + "ok", "cursor 1,3 attr 7; 1,1 [ok]"},
      {"deep nesting asks for 255^7 bytes and gets none", "",
       bytes({22, 25, 25, 22, 25, 21, 22,  25,  17,  22,  25,  13,  22,  25, 9,
              22, 25, 5,  22, 25, 1,  'x', 255, 255, 255, 255, 255, 255, 255}) +
           "ok",
       "cursor 1,3 attr 7; 1,1 [ok]"},
  };
  for (const auto& c : cases) expect_case(c);
}

// A replay whose passes join into other repeat commands shares the limit of
// the command from the line: each pass ends with 22, 25, 3 and the next pass
// brings the 3 pattern bytes and the count 255.
TEST(Avatar, RepeatCommandsFormedByAReplayShareItsLimit) {
  LocalTerminal term;
  term.local_terminal_init(23);
  const std::string pattern = bytes({'a', 'b', 'c', 255, 22, 25, 3});
  term.local_display(bytes({22, 25, 7}) + pattern + bytes({255}));
  // The first pass draws 4 glyphs for 7 bytes, each later one 765 for 772
  // until 681 are left: 4 bytes of pass 86 and 677 glyphs of its replay, so
  // 64941 glyphs in all, where without the shared limit there were 194314.
  EXPECT_EQ(23, term.cursor_row());
  EXPECT_EQ(62, term.cursor_col());
  term.local_display(kEsc + "[H" + "ok");
  EXPECT_EQ("okb", testing::row_text(term, 1).substr(0, 3));
  EXPECT_EQ(1, term.cursor_row());
  EXPECT_EQ(3, term.cursor_col());
}

}  // namespace
}  // namespace zarn
