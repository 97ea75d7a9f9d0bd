#include "codec/text_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarn {
namespace {

TEST(NumberText, DecimalWithoutBlanks) {
  struct Case {
    int value;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},         {12, "12"},          {-5, "-5"},          {32767, "32767"},
      {-32768, "-32768"}, {32768, "-32768"}, {65536 + 25, "25"},  {-32769, "32767"},
  };
  for (const Case& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.value;
}

TEST(StrNumber, LeadingBlankWhenNotNegative) {
  EXPECT_EQ(str_number(45), " 45");
  EXPECT_EQ(str_number(0), " 0");
  EXPECT_EQ(str_number(-5), "-5");
}

// The one number reader: the drop files and the data files both read through
// it and differ only in what they make of an overflow.
TEST(ReadNumber, LeadingNumberAndOverflowFlag) {
  struct Case {
    const char* text;
    double value;
    bool overflow;
  };
  const Case cases[] = {
      {"", 0, false},          {"abc", 0, false},       {"  \t42xyz", 42, false},
      {"-7.5", -7.5, false},   {"+3", 3, false},        {".5", 0.5, false},
      {"1E3", 1000, false},    {"2D2", 200, false},     {"1e", 1, false},
      {"1E+", 1, false},       {"-", 0, false},         {"1E999", 1, true},
      {"-1E999", -1, true},    {"1E-999", 0, false},    {"0E999999", 0, false},
      {"1E00000000000000000003", 1000, false},
  };
  for (const Case& c : cases) {
    NumberRead r = read_number(c.text);
    EXPECT_EQ(r.value, c.value) << c.text;
    EXPECT_EQ(r.overflow, c.overflow) << c.text;
  }
  // Four hundred digits without an exponent are too large as well.
  EXPECT_TRUE(read_number(std::string(400, '9')).overflow);
}

TEST(ProperName, RaisesFirstLetterAndLettersAfterSeparators) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"NEW YORK", "New York"},
      {"st. mary's-by-the-sea", "St. Mary'S-By-The-Sea"},
      {"x", "X"},
      {"  two  blanks", "  Two  Blanks"},
      {"trailing-", "Trailing-"},
      {"o'NEIL", "O'Neil"},
      {"1st place", "1st Place"},
      // Code page 437 letters are bytes above 127 and keep their case.
      {"\x8E\x84RGER \x99ZIL", "\x8E\x84rger \x99zil"},
      {std::string("a\0b c", 5), std::string("A\0b C", 5)},
  };
  for (const Case& c : cases) EXPECT_EQ(proper_name(c.in), c.out) << c.in;
}

TEST(SplitText, PartsCountAndDroppedRest) {
  using Parts = std::vector<std::string>;
  struct Case {
    std::string text;
    int max;
    char delimiter;
    Parts parts;
  };
  const Case cases[] = {
      {"a b c", 2, ' ', {"a", "b"}},
      {"a b c", 3, ' ', {"a", "b", "c"}},
      {"a b c", 9, ' ', {"a", "b", "c"}},
      {"a b ", 5, ' ', {"a", "b", ""}},
      {"a,,b", 5, ',', {"a", "", "b"}},
      {"", 5, ' ', {}},
      {" ", 3, ' ', {"", ""}},
      {"abc", 3, ' ', {"abc"}},
      {"abc", 1, ' ', {"abc"}},
      {"a b", 1, ' ', {"a"}},
      {"DOOR.EXE 2400 1", 3, ' ', {"DOOR.EXE", "2400", "1"}},
      {"DOOR.EXE 2400 1 extra", 3, ' ', {"DOOR.EXE", "2400", "1"}},
      {"DOOR.EXE  2400", 3, ' ', {"DOOR.EXE", "", "2400"}},
      {"a b", 0, ' ', {}},
      {"a b", -3, ' ', {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_text(c.text, c.max, c.delimiter), c.parts) << '"' << c.text << "\" max " << c.max;
  }
}

}  // namespace
}  // namespace zarn
