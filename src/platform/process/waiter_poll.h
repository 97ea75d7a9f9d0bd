#pragma once
// The door's real wait: sleeps in poll() on the console and the line, so a
// waiting door uses no processor time and wakes at the first key.
#include "platform/process/waiter.h"

namespace zarn {

/// Sleeps in poll(); a signal (a hang-up) ends the sleep early.
class PollWaiter : public Waiter {
 public:
  /// A negative timeout counts as already passed: the door never sleeps
  /// without a bound.
  void wait(int timeout_ms, int fd_a, int fd_b) override;
};

}  // namespace zarn
