#pragma once
// The clock seam: the door reads time only through this, so tests can drive
// the minute timer, the idle limit, midnight and the time limit directly.
//
// Two clocks stand behind it. The wall clock (local time) is what the door
// shows and stores: dates, times of day, the shuffle's seed. Elapsed time
// (the door clock, the idle limit, the game's minute timer, every wait) is
// measured on a clock that only runs forward, so a change of the wall clock
// (summer time starting or ending, the sysop setting it) neither takes time
// from the caller nor gives any.
#include <cstdint>
#include <string>

namespace zarn {

/// Milliseconds in a day.
constexpr int64_t kMsPerDay = 86400000;
/// Clock ticks in a day; a day is exactly this many, so the count is
/// seamless across midnight.
constexpr int32_t kTicksPerDay = 1573032;
constexpr double kMsPerTick = static_cast<double>(kMsPerDay) / kTicksPerDay;  // about 54.9 ms

/// Converts milliseconds since midnight to ticks.
inline int32_t ms_to_ticks(int64_t ms) { return static_cast<int32_t>((ms * kTicksPerDay) / kMsPerDay); }
/// Milliseconds from `ms_now` until the tick count reaches `tick` (same day).
inline int64_t ms_until_tick(int64_t ms_now, int64_t tick) {
  int64_t target = (tick * kMsPerDay + kTicksPerDay - 1) / kTicksPerDay;
  return target - ms_now;
}

/// The midnight rule of a count that falls back to 0 once a day (`per_day`
/// counts make the day): midnight has passed between two readings when the
/// count ran back by more than half a day. A smaller step back is no
/// midnight; a count that only runs forward never makes one.
constexpr bool passed_midnight(int64_t before, int64_t now, int64_t per_day) { return now < before - per_day / 2; }
/// How far such a count has gone on from `before` to `now`: across midnight
/// the day is added back, and a step back that is no midnight is no time.
constexpr int64_t day_count_step(int64_t before, int64_t now, int64_t per_day) {
  if (passed_midnight(before, now, per_day)) return now + per_day - before;
  return now > before ? now - before : 0;
}

class Clock {
 public:
  virtual ~Clock() = default;
  /// Wall-clock ticks since local midnight, 0 .. kTicksPerDay - 1.
  virtual int32_t ticks() = 0;
  /// Wall-clock milliseconds since local midnight.
  virtual int64_t ms_since_midnight() = 0;
  /// Today's local date as MM-DD-YYYY.
  virtual std::string date_text() = 0;
  /// The local time as HH:MM:SS (24-hour).
  virtual std::string time_text() = 0;
  /// Milliseconds on a clock that only runs forward, never below 0. It
  /// starts at the local time of day when the clock is made, so its day
  /// count below falls back at local midnight until the wall clock changes.
  virtual int64_t steady_ms() = 0;

  /// The forward-only clock as milliseconds of its day: a count that falls
  /// back to 0 once every 24 hours as the PC's tick count does, on which
  /// the elapsed measures count (with passed_midnight).
  int64_t steady_ms_of_day() { return steady_ms() % kMsPerDay; }
  /// The same count in ticks, 0 .. kTicksPerDay - 1.
  int32_t steady_ticks() { return ms_to_ticks(steady_ms_of_day()); }
};

}  // namespace zarn
