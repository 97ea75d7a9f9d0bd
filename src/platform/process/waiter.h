#pragma once
// The wait seam: sleeping until input arrives or a timeout passes. The real
// one sleeps in poll(); the fake advances the fake clock instead.
namespace zarn {

class Waiter {
 public:
  virtual ~Waiter() = default;
  /// Sleeps until one of the descriptors (-1 = none) is readable, or
  /// timeout_ms has passed.
  virtual void wait(int timeout_ms, int fd_a, int fd_b) = 0;
};

}  // namespace zarn
