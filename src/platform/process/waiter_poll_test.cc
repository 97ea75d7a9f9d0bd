#include "platform/process/waiter_poll.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "testing/fd_pairs.h"

namespace zarn {
namespace {

using namespace testing;

// Each wait runs in a child with a watchdog alarm: a waiter that slept past
// what it should have dies by SIGALRM, and the test says so instead of
// hanging. Nothing here measures how long a wait took.
void with_watchdog_exit_0(void (*body)()) {
  alarm(20);
  body();
  _exit(0);
}

TEST(PollWaiterDeathTest, WakesWhenEitherDescriptorIsReadable) {
  EXPECT_EXIT(with_watchdog_exit_0([] {
                FdPair p;
                make_pipe(p);
                (void)!write(p.b, "k", 1);
                PollWaiter().wait(600000, p.a, -1);
                PollWaiter().wait(600000, -1, p.a);
              }),
              ::testing::ExitedWithCode(0), "");
}

TEST(PollWaiterDeathTest, ReturnsAfterTheTimeoutWithNothingToWatch) {
  EXPECT_EXIT(with_watchdog_exit_0([] {
                PollWaiter().wait(10, -1, -1);
                PollWaiter().wait(0, -1, -1);
              }),
              ::testing::ExitedWithCode(0), "");
}

TEST(PollWaiterDeathTest, ANegativeTimeoutNeverSleepsForever) {
  EXPECT_EXIT(with_watchdog_exit_0([] {
                FdPair p;
                make_pipe(p);  // never written
                PollWaiter().wait(-1, p.a, -1);
              }),
              ::testing::ExitedWithCode(0), "");
}

TEST(PollWaiter, AQuietDescriptorDoesNotWakeIt) {
  FdPair p;
  make_pipe(p);
  PollWaiter().wait(20, p.a, -1);
  EXPECT_FALSE(wait_readable(p.a, 0));  // nothing consumed, nothing invented
}

}  // namespace
}  // namespace zarn
