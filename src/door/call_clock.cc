#include "door/call_clock.h"

#include <algorithm>

namespace zarn {
namespace {

// A drop file may claim any number of minutes, up to what an int holds; the
// ticks for them are held to what an int32 counts (over three years).
int32_t ticks_for_minutes(int32_t minutes, int32_t less) {
  int64_t ticks = int64_t{minutes} * kTicksPerMinute - less;
  return static_cast<int32_t>(std::clamp<int64_t>(ticks, INT32_MIN, INT32_MAX));
}

}  // namespace

void CallClock::start(int32_t minutes, int32_t less) {
  state_.start_tick = state_.last_tick = clock_.steady_ticks();
  state_.midnight_correction = 0;
  state_.base_minutes = minutes;
  state_.allowance = ticks_for_minutes(minutes, less);
}

int32_t CallClock::elapsed_ticks() {
  // Counted on the forward-only clock, so summer time and a clock set by
  // hand take no time from the caller and give none. Its count falls back
  // at midnight like the PC's: a count below the start tick alone does not
  // say so, because the sysop's Alt-= moves the start tick past the present.
  int32_t now = clock_.steady_ticks();
  if (passed_midnight(state_.last_tick, now, kTicksPerDay)) state_.midnight_correction += kTicksPerDay;
  state_.last_tick = now;
  const int64_t elapsed = int64_t{state_.midnight_correction} + now - state_.start_tick;
  return static_cast<int32_t>(std::clamp<int64_t>(elapsed, INT32_MIN, INT32_MAX));
}

int CallClock::seconds_left() {
  // Ticks to seconds (18.2 a second), rounded to the nearest, in integers
  // because it runs after every print (ten times a whole tick count is never
  // an odd 91 tenths away from a second, so there are no halves to break).
  const int64_t tenths = (int64_t{state_.allowance} - elapsed_ticks()) * 10;
  constexpr int64_t kTenthTicksPerSecond = 182;
  int64_t q = tenths / kTenthTicksPerSecond;
  int64_t r = tenths % kTenthTicksPerSecond;
  if (r < 0) {
    r += kTenthTicksPerSecond;
    --q;
  }
  if (2 * r > kTenthTicksPerSecond) ++q;
  return static_cast<int>(q);
}

int CallClock::minutes_left() { return state_.base_minutes - elapsed_ticks() / kTicksPerMinute; }

bool CallClock::shift(int32_t ticks) {
  // A key held down at a monitor presses thousands of times a minute: the
  // time given or taken stops where the counters would no longer hold it.
  // The ticks left and the start tick stay within an int32 (the elapsed
  // ticks, now minus the start tick, then do too), and so the minutes the
  // sysop gave, which the game's own minutes follow, stay far inside an int.
  const int64_t start = int64_t{state_.start_tick} + ticks;
  const int64_t left = int64_t{state_.allowance} - elapsed_ticks() + ticks;
  if (start > INT32_MAX - kTicksPerDay || start < INT32_MIN + kTicksPerDay) return false;
  if (left > INT32_MAX || left < INT32_MIN) return false;
  state_.start_tick = static_cast<int32_t>(start);
  return true;
}

void CallClock::reset_idle() { idle_.start = idle_.now = idle_units(); }

void CallClock::start_wait() {
  idle_.start = idle_units();
  idle_.warned = 0;
}

IdleWatch& CallClock::wait_now() {
  idle_.now = idle_units();
  return idle_;
}

}  // namespace zarn
