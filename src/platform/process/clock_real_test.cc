/*
 * Checks the pure conversions against fixed calendar times, and RealClock against the running
 * system clock. The live tests cannot know the exact instant they read, so they compare readings
 * taken close together and allow for midnight falling between them. They share a fixture that sets
 * the time zone before a clock is made and puts the old setting back afterwards.
 */
#include "platform/process/clock_real.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace zarn {
namespace {

// Takes a calendar year and a month from 1, shifted here to tm's years since 1900 and months from
// 0. The weekday, day of year and summer-time fields stay 0, as the functions under test never
// read them.
std::tm at(int year, int mon, int mday, int hour, int min, int sec) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = mon - 1;
  t.tm_mday = mday;
  t.tm_hour = hour;
  t.tm_min = min;
  t.tm_sec = sec;
  return t;
}

TEST(LocalTimeParts, MillisecondsSinceMidnight) {
  struct Case {
    std::tm t;
    long ns;
    int64_t ms;
  };
  // 999999 ns is just short of a millisecond and is cut to 0, not rounded up.
  for (const Case& c :
       {Case{at(2024, 1, 1, 0, 0, 0), 0, 0}, Case{at(2024, 1, 1, 0, 0, 0), 999999, 0},
        Case{at(2024, 1, 1, 0, 0, 1), 500000000, 1500}, Case{at(2024, 1, 1, 12, 34, 56), 789000000, 45296789},
        Case{at(2024, 1, 1, 23, 59, 59), 999999999, 86399999},
        Case{at(2016, 12, 31, 23, 59, 60), 500000000, 86399999}}) {
    EXPECT_EQ(local_ms_since_midnight(c.t, c.ns), c.ms)
        << c.t.tm_hour << ":" << c.t.tm_min << ":" << c.t.tm_sec << "." << c.ns;
  }
}

TEST(LocalTimeParts, TheLastMillisecondIsStillTheDaysLastTick) {
  // 86399999 * 1573032 / 86400000 falls just below 1573032 and is cut to 1573031; noon gives
  // exactly 786516.
  EXPECT_EQ(ms_to_ticks(local_ms_since_midnight(at(2024, 1, 1, 23, 59, 59), 999999999)), kTicksPerDay - 1);
  EXPECT_EQ(ms_to_ticks(local_ms_since_midnight(at(2024, 1, 1, 12, 0, 0), 0)), kTicksPerDay / 2);
}

TEST(LocalTimeParts, DateAndTimeTexts) {
  EXPECT_EQ(local_date_text(at(2024, 3, 7, 5, 4, 9)), "03-07-2024");
  EXPECT_EQ(local_time_text(at(2024, 3, 7, 5, 4, 9)), "05:04:09");
  EXPECT_EQ(local_date_text(at(1999, 12, 31, 23, 59, 59)), "12-31-1999");
  EXPECT_EQ(local_time_text(at(1999, 12, 31, 23, 59, 59)), "23:59:59");
  EXPECT_EQ(local_time_text(at(2016, 12, 31, 23, 59, 60)), "23:59:59");
}

// Runs with TZ set to a zone three hours east of UTC, so local time and UTC
// differ and a clock that read UTC would be caught.
class RealClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied, because the setenv below may invalidate getenv's pointer; left empty when TZ was
    // unset, so TearDown can tell that from an empty value.
    if (const char* tz = getenv("TZ")) old_tz_ = tz;
    // POSIX counts zone offsets westward, so -3 means three hours ahead of UTC.
    setenv("TZ", "ZKT-3", 1);
    tzset();
  }
  void TearDown() override {
    if (old_tz_) {
      setenv("TZ", old_tz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // Works out the expected time through gmtime_r, so it does not depend on the zone handling being
  // tested.
  static std::tm utc_plus_three(time_t t) {
    t += 3 * 3600;
    std::tm out{};
    gmtime_r(&t, &out);
    return out;
  }
  std::optional<std::string> old_tz_;
};

TEST_F(RealClockTest, ReadsLocalTime) {
  RealClock clock;
  for (int attempt = 0; attempt < 5; ++attempt) {
    time_t before = time(nullptr);
    int64_t ms = clock.ms_since_midnight();
    std::string date = clock.date_text();
    std::string hms = clock.time_text();
    time_t after = time(nullptr);
    std::tm lo = utc_plus_three(before), hi = utc_plus_three(after);
    if (lo.tm_mday != hi.tm_mday) continue;  // read across midnight: try again
    int64_t lo_ms = local_ms_since_midnight(lo, 0);
    // time() gives whole seconds, so the upper bound takes in the rest of its second.
    int64_t hi_ms = local_ms_since_midnight(hi, 999999999);
    EXPECT_GE(ms, lo_ms);
    EXPECT_LE(ms, hi_ms);
    EXPECT_EQ(date, local_date_text(lo));
    EXPECT_TRUE(hms == local_time_text(lo) || hms == local_time_text(hi)) << hms;
    return;
  }
  GTEST_SKIP() << "kept reading across midnight";
}

TEST_F(RealClockTest, TicksFollowTheMilliseconds) {
  RealClock clock;
  int64_t ms_before = clock.ms_since_midnight();
  int32_t ticks = clock.ticks();
  int64_t ms_after = clock.ms_since_midnight();
  if (ms_after < ms_before) GTEST_SKIP() << "read across midnight";
  // The conversion never decreases as milliseconds grow, so the bounds on the time hold for ticks
  // too.
  EXPECT_GE(ticks, ms_to_ticks(ms_before));
  EXPECT_LE(ticks, ms_to_ticks(ms_after));
  EXPECT_LT(ticks, kTicksPerDay);
}

// The forward-only clock starts at the local time of day, so its day count
// falls back at local midnight, and it never runs back between reads.
TEST_F(RealClockTest, SteadyClockStartsAtTheTimeOfDayAndRunsForward) {
  RealClock clock;
  int64_t wall = clock.ms_since_midnight();
  int64_t steady = clock.steady_ms();
  if (steady < 1000 && wall > kMsPerDay - 1000) GTEST_SKIP() << "read across midnight";
  EXPECT_GE(steady, 0);
  EXPECT_NEAR(static_cast<double>(steady), static_cast<double>(wall), 1000.0);
  int64_t last = steady;
  for (int i = 0; i < 1000; ++i) {
    int64_t now = clock.steady_ms();
    // Equal neighbours are allowed, as many reads fit in one millisecond.
    ASSERT_GE(now, last);
    last = now;
  }
}

// "99-99-9999" and "99:99:99" with every 9 a digit.
bool has_shape(const std::string& text, const std::string& shape) {
  // Equal lengths keep both indexes in range below; "5:04:09" fails here against "99:99:99".
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == '9' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

TEST_F(RealClockTest, TextsHaveTheDoorsFormat) {
  RealClock clock;
  EXPECT_TRUE(has_shape(clock.date_text(), "99-99-9999")) << clock.date_text();
  EXPECT_TRUE(has_shape(clock.time_text(), "99:99:99")) << clock.time_text();
}

}  // namespace
}  // namespace zarn
