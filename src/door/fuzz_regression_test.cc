// Inputs that once broke the door layer under the fuzzer, kept as cases.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "door/door.h"
#include "door/door_inside.h"
#include "door/drop_file.h"
#include "testing/fakes.h"

namespace zarn {
namespace {

using testing::FakeWorld;
using testing::remote_caller;

// A DORINFO file whose time-left line ran to 32 digits: the door clock's
// tick count (minutes * 1092) overflowed an int. (Its graphics line reads
// as ASCII, so the caller is turned away once the idle limit is up.)
TEST(FuzzRegression, DorinfoWithAHugeTimeLeftStartsTheClock) {
  std::string file =
      "Za\x88\x88\x88\x88rn\r\nL3\r\nCOM2\r\n2400 BAUD,N,4,1\r\nL6\r\nJOHNL3\r\nCOM2\r\n2400 BAUD,N,4,1\r\n"
      "L6\r\nJ" +
      std::string(15, '\xff') + "D,N\nL11\r\n4" + std::string(31, '0') + "\r\n";
  SessionRecord r;
  ASSERT_FALSE(parse_drop_file(file, kDropDorinfo, "/bbs/DORINFO1.DEF", r));
  r.drop_file_type = kDropDorinfo;
  FakeWorld w;
  Door door{w.platform};
  door.session() = r;
  EXPECT_THROW(door.door_start(), CallEnded);
  EXPECT_EQ(door.call_clock().state().base_minutes, INT_MAX);
  EXPECT_EQ(door.call_clock().state().allowance, INT32_MAX);
  EXPECT_GT(door.seconds_left(), 0);
}

// Time-left texts at and past the ends of the int range: the clock holds
// the ticks it cannot count, a huge allowance lets the call go on, a
// hugely negative one ends it at once, and neither overflows.
TEST(FuzzRegression, DoorClockAtTheEndsOfTheRange) {
  struct Case {
    std::string minutes;
    int32_t allowance;  // INT32_MIN: the call ends at the start
  } cases[] = {
      {"2147483647", INT32_MAX},        {"99999999999", INT32_MAX}, {"&H7FFFFFFF", INT32_MAX},
      {"1966561", INT32_MAX},  // the first count of minutes past the int32 ticks
      {"1966560", 1966560 * 1092 - 18}, {"-2147483648", INT32_MIN}, {"&H80000000", INT32_MIN},
  };
  for (const Case& c : cases) {
    FakeWorld w;
    Door door{w.platform};
    door.session() = remote_caller("A B", "1", c.minutes);
    if (c.allowance == INT32_MIN) {
      EXPECT_THROW(door.door_start(), CallEnded) << c.minutes;
      EXPECT_EQ(door.call_clock().state().allowance, INT32_MIN) << c.minutes;
      continue;
    }
    door.door_start();
    EXPECT_EQ(door.call_clock().state().allowance, c.allowance) << c.minutes;
    // A chat saves the minutes and starts the clock again from them.
    inside(door).pause_clock();
    w.clock.advance_ms(60'000);
    inside(door).resume_clock();
    EXPECT_GT(door.call_clock().state().allowance, 0) << c.minutes;
    EXPECT_GT(door.minutes_left(), 0) << c.minutes;
  }
}

}  // namespace
}  // namespace zarn
