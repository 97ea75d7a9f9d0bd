#pragma once
// The clock of the running door: local wall time, and CLOCK_MONOTONIC for
// elapsed time. Both are read through clock_gettime, so a test can speed the
// whole process up with faketime.
#include <ctime>

#include "platform/process/clock.h"

namespace zarn {

/// Milliseconds since local midnight for a broken-down local time plus its
/// fraction of a second; a leap second stays on the day's last millisecond.
int64_t local_ms_since_midnight(const std::tm& local, long nanoseconds);
/// MM-DD-YYYY of a broken-down local time.
std::string local_date_text(const std::tm& local);
/// HH:MM:SS of a broken-down local time.
std::string local_time_text(const std::tm& local);

/// CLOCK_MONOTONIC in milliseconds: the platform's own waits and deadlines
/// (stalls, connects, key timeouts, stale monitors) measure with it.
int64_t monotonic_ms();

/// The system's local time.
class RealClock : public Clock {
 public:
  RealClock();
  int32_t ticks() override;
  int64_t ms_since_midnight() override;
  std::string date_text() override;
  std::string time_text() override;
  int64_t steady_ms() override;

 private:
  /// Local time now, with the nanoseconds of the current second.
  std::tm now(long* nanoseconds);

  // The local time of the last second seen: the door reads the clock on
  // every byte it shows or takes, and the conversion need run once a second.
  time_t cached_secs_ = -1;
  std::tm cached_local_{};
  // Added to CLOCK_MONOTONIC's milliseconds so the forward-only clock starts
  // at the local time of day.
  int64_t steady_offset_ms_ = 0;
};

}  // namespace zarn
