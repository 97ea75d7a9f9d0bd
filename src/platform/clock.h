#pragma once
// The clock seam: the door reads time only through this, so tests can drive
// the minute timer, the idle limit, midnight and the time limit directly.
#include <cstdint>
#include <string>

namespace zarn {

/// Clock ticks since local midnight; a day is exactly this many, so the
/// count is seamless across midnight.
constexpr int32_t kTicksPerDay = 1573032;
constexpr double kMsPerTick = 86400000.0 / kTicksPerDay;  // about 54.9 ms

class Clock {
 public:
  virtual ~Clock() = default;
  /// Ticks since local midnight, 0 .. kTicksPerDay - 1.
  virtual int32_t ticks() = 0;
  /// Milliseconds since local midnight (finer than ticks, for wait timeouts).
  virtual int64_t ms_since_midnight() = 0;
  /// Today's local date as MM-DD-YYYY.
  virtual std::string date_text() = 0;
  /// The local time as HH:MM:SS (24-hour).
  virtual std::string time_text() = 0;
};

/// Converts milliseconds since midnight to ticks.
inline int32_t ms_to_ticks(int64_t ms) {
  return static_cast<int32_t>((ms * kTicksPerDay) / 86400000LL);
}
/// Milliseconds from `ms_now` until the tick count reaches `tick` (same day).
inline int64_t ms_until_tick(int64_t ms_now, int64_t tick) {
  int64_t target = (tick * 86400000LL + kTicksPerDay - 1) / kTicksPerDay;
  return target - ms_now;
}

}  // namespace zarn
