#include "codec/money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace zarn {
namespace {

TEST(FormatMoney, GroupsTheNumberTextInThrees) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {" 0", "$0"},
      {" 999", "$999"},
      {" 1000", "$1,000"},
      {" 1250", "$1,250"},
      {" 12345", "$12,345"},
      {" 123456", "$123,456"},
      {" 1234567", "$1,234,567"},
      {" 12345678", "$12,345,678"},
      {" 123456789", "$123,456,789"},
      {" 1234567890", "$1,234,567,890"},
      {" 123456789012", "$123,456,789,012"},  // 12 characters: the longest, 16 in all
      {" 1234567890123", ""},                 // 13: too long to group
      {"1250", "$1,250"},                     // no leading blank to strip
      {"    42", "$42"},                      // every leading blank goes
      {"", "$"},
      {"-5", "-$5"},
      {"-250", "-$250"},  // never "$-,250"
      {"-1250", "-$1,250"},
      {" -1250", "-$1,250"},
      {"-12345678901", "-$12,345,678,901"},  // the sign counts: 12 characters, 16 in all
      {"-123456789012", ""},
      {"12a4", "$1,2a4"},  // characters are grouped as they come
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_money(c.in), c.out) << "input '" << c.in << "'";
  }
  EXPECT_EQ(format_money(" 123456789012").size(), kMoneyTextMax);
  EXPECT_EQ(format_money("-12345678901").size(), kMoneyTextMax);
}

// One money text for every amount: the door's (from the number text its
// files hold) and the league's (from the amount) agree wherever the door's
// columns hold the text.
TEST(MoneyText, EveryAmountOneWay) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t amount;
    const char* money;  // money_text
    const char* door;   // format_money of the amount's number text
  };
  const Case cases[] = {
      {0, "$0", "$0"},
      {-250, "-$250", "-$250"},
      {1000, "$1,000", "$1,000"},
      {-1000000, "-$1,000,000", "-$1,000,000"},
      {999, "$999", "$999"},
      {-1, "-$1", "-$1"},
      {999'999'999'999, "$999,999,999,999", "$999,999,999,999"},
      {-99'999'999'999, "-$99,999,999,999", "-$99,999,999,999"},
      {-999'999'999'999'999, "-$999,999,999,999,999", ""},  // the league's lowest
      {kMost, "$9,223,372,036,854,775,807", ""},
      {kLeast, "-$9,223,372,036,854,775,808", ""},
      {kLeast + 1, "-$9,223,372,036,854,775,807", ""},
  };
  for (const Case& c : cases) {
    const std::string number = (c.amount < 0 ? "" : " ") + std::to_string(c.amount);
    EXPECT_EQ(money_text(c.amount), c.money) << c.amount;
    EXPECT_EQ(money_text(number), c.money) << c.amount;
    EXPECT_EQ(format_money(number), c.door) << c.amount;
  }
  // The door's accounts: what score_text writes, format_money shows.
  EXPECT_EQ(format_money(score_text(-250)), "-$250");
  EXPECT_EQ(format_money(score_text(1250)), "$1,250");
}

TEST(ScoreText, WritesWholeDollarsWithTheSignPlace) {
  EXPECT_EQ(score_text(0), " 0");
  EXPECT_EQ(score_text(1250), " 1250");
  EXPECT_EQ(score_text(5000), " 5000");
  EXPECT_EQ(score_text(-5), "-5");
  EXPECT_EQ(score_text(-0.0), " 0");
  EXPECT_EQ(score_text(12.6), " 13");
  EXPECT_EQ(score_text(123456789012.0), " 123456789012");
  EXPECT_EQ(score_text(std::numeric_limits<double>::quiet_NaN()), " 0");
  EXPECT_EQ(score_text(std::numeric_limits<double>::infinity()), " 0");
}

TEST(ScoreValue, ReadsTheLeadingNumericRun) {
  struct Case {
    const char* in;
    double out;
  };
  const Case cases[] = {
      {" 1250", 1250}, {"1250", 1250}, {"", 0},       {"   ", 0},    {"\t 70", 70},   {"-5", -5},
      {"+5", 5},       {"12abc", 12},  {"abc", 0},    {"1,250", 1},  {"2.5", 2.5},    {".5", 0.5},
      {"5.", 5},       {"-", 0},       {".", 0},      {"1E3", 1000}, {"1D3", 1000},   {"1e", 1},
      {"1E+2", 100},   {"1e-1", 0.1},  {"12 34", 12}, {"1E999", 0},  {"\x80\xFF", 0}, {"03-15-2024", 3},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(score_value(c.in), c.out) << "input '" << c.in << "'";
  }
}

TEST(ScoreValue, ReadsBackWhatScoreTextWrites) {
  for (double v : {0.0, 10.0, 1250.0, 5000.0, -5.0, 999999999999.0}) {
    EXPECT_EQ(score_value(score_text(v)), v);
  }
}

}  // namespace
}  // namespace zarn
