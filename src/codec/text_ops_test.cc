/*
 * Checks the number writers, the number readers and the name and split operations, largely through
 * tables whose failing row prints its input. The integer reader is covered from three sides: the
 * forms a text may take, the bounds of each integer width through expect_bounds(), and a range
 * given by the caller, which also exercises digits_value(). The expected values cover refusals
 * too, because a refused text still reports a value and how far it was read.
 */
#include "codec/text_ops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace zarn {
namespace {

TEST(NumberText, DecimalWithoutBlanks) {
  struct Case {
    int value;
    const char* text;
  };
  // Values outside 16 bits wrap by 65536: 65561 becomes 25, 32768 becomes -32768, and -32769
  // becomes 32767.
  const Case cases[] = {
      {0, "0"},           {12, "12"},        {-5, "-5"},         {32767, "32767"},
      {-32768, "-32768"}, {32768, "-32768"}, {65536 + 25, "25"}, {-32769, "32767"},
  };
  for (const Case& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.value;
}

TEST(StrNumber, LeadingBlankWhenNotNegative) {
  EXPECT_EQ(str_number(45), " 45");
  // Zero counts as not negative, so it takes the blank as well.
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
  // "1E999" and "1E-999" both fail to fit a double; the decimal order of the first digit, 999
  // against -999, makes one an overflow and the other a plain 0. "0E999999" has no significant
  // digit and stays 0. "1e" and "1E+" lack exponent digits, so the number ends before the letter.
  const Case cases[] = {
      {"", 0, false},       {"abc", 0, false},    {"  \t42xyz", 42, false}, {"-7.5", -7.5, false},
      {"+3", 3, false},     {".5", 0.5, false},   {"1E3", 1000, false},     {"2D2", 200, false},
      {"1e", 1, false},     {"1E+", 1, false},    {"-", 0, false},          {"1E999", 1, true},
      {"-1E999", -1, true}, {"1E-999", 0, false}, {"0E999999", 0, false},   {"1E00000000000000000003", 1000, false},
  };
  for (const Case& c : cases) {
    NumberRead r = read_number(c.text);
    // Exact comparison works because each expected value, such as -7.5 or 0.5, has an exact binary
    // form.
    EXPECT_EQ(r.value, c.value) << c.text;
    EXPECT_EQ(r.overflow, c.overflow) << c.text;
  }
  // Four hundred digits without an exponent are too large as well.
  EXPECT_TRUE(read_number(std::string(400, '9')).overflow);
}

// The integer reader in every form its callers use (an int over its own range).
TEST(ReadInteger, FormsOfTheText) {
  const IntegerForm digits{};
  const IntegerForm minus{.minus = true};
  const IntegerForm blanks{.blanks = true, .minus = true};
  const IntegerForm prefix{.prefix = true};
  const IntegerForm signed_prefix{.blanks = true, .minus = true, .prefix = true};
  const IntegerForm canonical{.minus = true, .canonical = true};
  struct Case {
    const char* text;
    IntegerForm form;
    bool ok;
    // A text refused for its form keeps the number it named: "12abc" gives 12 with `ok` false.
    // Only a text without a digit in the expected place gives 0 together with an `end` of 0.
    int value;
    // Blanks and sign count too: "  -12x" is two blanks, the minus and two digits, so 5.
    size_t end;
  };
  const Case cases[] = {
      {"", digits, false, 0, 0},
      {"0", digits, true, 0, 1},
      {"42", digits, true, 42, 2},
      {"007", digits, true, 7, 3},
      {"-5", digits, false, 0, 0},  // no sign unless asked
      {"-5", minus, true, -5, 2},
      {"+5", minus, false, 0, 0},  // a plus is never a sign
      {"-", minus, false, 0, 0},
      {"--5", minus, false, 0, 0},
      {"-0", minus, true, 0, 2},
      {" 5", digits, false, 0, 0},
      {" \t-5", blanks, true, -5, 4},
      {"- 5", blanks, false, 0, 0},
      {"5 ", digits, false, 5, 1},  // trailing text refuses the whole text
      {"12abc", digits, false, 12, 2},
      {"12abc", prefix, true, 12, 2},
      {"5 ", prefix, true, 5, 1},
      {"abc", prefix, false, 0, 0},
      {"  -12x", signed_prefix, true, -12, 5},
      {"0", canonical, true, 0, 1},
      {"10", canonical, true, 10, 2},
      {"-7", canonical, true, -7, 2},
      {"007", canonical, false, 7, 3},
      {"-07", canonical, false, -7, 3},
      {"-0", canonical, false, 0, 2},
      {"00", canonical, false, 0, 2},
      {"ff", IntegerForm{.base = 16}, true, 255, 2},
      {"7fG", IntegerForm{.prefix = true, .base = 16}, true, 127, 2},
      {"ff", digits, false, 0, 0},
  };
  for (const Case& c : cases) {
    IntegerRead<int> r = read_integer<int>(c.text, c.form);
    EXPECT_EQ(r.ok, c.ok) << '"' << c.text << '"';
    EXPECT_EQ(r.value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(r.end, c.end) << '"' << c.text << '"';
    // A wrong form and a number out of range are separate results; every number in this table fits
    // an int, so the flag must stay clear even where `ok` is false.
    EXPECT_FALSE(r.out_of_range) << '"' << c.text << '"';
  }
}

// Each width's bounds read, and one past them is out of range, held at the
// bound; digits far beyond 64 bits too, read to their end.
template <class T>
void expect_bounds(const std::string& low, const std::string& below, const std::string& high,
                   const std::string& above) {
  constexpr T kMin = std::numeric_limits<T>::min();
  constexpr T kMax = std::numeric_limits<T>::max();
  // The minus is allowed for unsigned types as well, so that "-1" is read as a number below the
  // range and held at 0, not refused as a text without digits.
  const IntegerForm form{.minus = true};
  for (const auto& [text, value] : {std::pair{low, kMin}, std::pair{high, kMax}}) {
    IntegerRead<T> r = read_integer<T>(text, form);
    EXPECT_TRUE(r.ok && !r.out_of_range) << text;
    EXPECT_EQ(r.value, value) << text;
  }
  // Forty digits exceed 64 bits, so the scan stops adding and only marks the number too large; the
  // sign then decides which bound is returned.
  const std::string huge = std::string(40, '9');
  for (const auto& [text, value] :
       {std::pair{below, kMin}, std::pair{above, kMax}, std::pair{huge, kMax}, std::pair{"-" + huge, kMin}}) {
    IntegerRead<T> r = read_integer<T>(text, form);
    EXPECT_FALSE(r.ok) << text;
    EXPECT_TRUE(r.out_of_range) << text;
    EXPECT_EQ(r.value, value) << text;
    // Reading goes on after the overflow, so the whole run of digits is counted.
    EXPECT_EQ(r.end, text.size()) << text;
  }
}

TEST(ReadInteger, BoundsOfEachWidth) {
  expect_bounds<std::uint16_t>("0", "-1", "65535", "65536");
  expect_bounds<std::int16_t>("-32768", "-32769", "32767", "32768");
  expect_bounds<std::uint32_t>("0", "-1", "4294967295", "4294967296");
  expect_bounds<std::int32_t>("-2147483648", "-2147483649", "2147483647", "2147483648");
  // The lowest value is the delicate one: its magnitude, 9223372036854775808, does not fit in
  // int64_t, so the reader negates the magnitude less one and then subtracts one.
  expect_bounds<std::int64_t>("-9223372036854775808", "-9223372036854775809", "9223372036854775807",
                              "9223372036854775808");
  expect_bounds<std::uint64_t>("0", "-1", "18446744073709551615", "18446744073709551616");
  // Sixteen hex digits are the most 64 bits hold.
  EXPECT_TRUE(read_integer<std::uint64_t>("FFFFFFFFFFFFFFFF", {.base = 16}).ok);
  // After sixteen of the seventeen digits the magnitude is 2^60, one more than (2^64 - 1) / 16, so
  // the last zero marks it too large.
  EXPECT_TRUE(read_integer<std::uint64_t>("10000000000000000", {.base = 16}).out_of_range);
  // "-0" is zero, within an unsigned range.
  EXPECT_TRUE(read_integer<std::uint64_t>("-0", {.minus = true}).ok);
}

TEST(ReadInteger, AGivenRange) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t value;
  };
  // An account of at most fifteen digits, as a league's score rows hold it.
  const std::int64_t limit = 999'999'999'999'999;
  const Case cases[] = {
      {"999999999999999", true, limit},
      {"-999999999999999", true, -limit},
      {"1000000000000000", false, limit},
      {"-1000000000000000", false, -limit},
  };
  for (const Case& c : cases) {
    // A type's own limits play no part here: 1000000000000000 fits in 64 bits but passes the given
    // maximum, which is returned in its place.
    IntegerRead<std::int64_t> r = read_integer<std::int64_t>(c.text, {.minus = true, .canonical = true}, -limit, limit);
    EXPECT_EQ(r.ok, c.ok) << c.text;
    // The two flags are opposites only because each row has a valid canonical form, leaving the
    // range as the one reason to refuse.
    EXPECT_EQ(r.out_of_range, !c.ok) << c.text;
    EXPECT_EQ(r.value, c.value) << c.text;
  }
  // Below a range that starts above zero: refused, held at its low end.
  IntegerRead<int> zero = read_integer<int>("0", {}, 1, 65535);
  EXPECT_TRUE(zero.out_of_range);
  EXPECT_EQ(zero.value, 1);

  EXPECT_EQ(digits_value<int>("65535", 1, 65535), 65535);
  // The default form is not the canonical one, so leading zeros are accepted.
  EXPECT_EQ(digits_value<int>("00080", 1, 65535), 80);
  // These fail for different reasons: no digit at the start, a number outside 1 to 65535, or text
  // left after the digits. digits_value() turns each into nullopt, so the bound held by the reader
  // does not reach the caller.
  for (const char* refused : {"", "0", "65536", "-1", "+1", " 1", "1 ", "1x", "99999999999999999999999"}) {
    EXPECT_EQ(digits_value<int>(refused, 1, 65535), std::nullopt) << refused;
  }
}

TEST(ProperName, RaisesFirstLetterAndLettersAfterSeparators) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The apostrophe rule has no exception for a possessive, hence "Mary'S". In "1st place" the
  // first byte is a digit, which has no upper case, and the "s" after it is not raised. The last
  // row gives its length explicitly, since a string built from a plain literal would end at the
  // zero byte.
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
  // With a maximum of 1, "abc" is kept whole because no delimiter was met, while "a b" fills the
  // limit with "a" and loses the rest. A lone blank separates two empty parts, and a doubled one
  // leaves an empty part in the middle.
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
