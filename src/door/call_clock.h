#pragma once
// The door's clock and idle watch: how long the caller may stay, counted on
// the forward-only clock, and how long a key wait has waited.
//
// Two counts run beside these on purpose: the game's own minute counter
// (which starts two minutes short of this clock) and the game prompts' three
// minutes without input (beside this idle limit of 120 units). They are
// separate rules of the game, not copies to be merged into one.
#include <cstdint>

#include "platform/process/clock.h"

namespace zarn {

/// The unit of the idle watch: 18 clock ticks, about a second. The idle
/// limit is 120 of them.
inline constexpr int32_t kTicksPerIdleUnit = 18;
/// Ticks in one minute of the caller's time.
inline constexpr int32_t kTicksPerMinute = 1092;

/// The door clock's counts: ticks the caller may use from a start tick.
struct DoorClock {
  int32_t start_tick = 0;
  int32_t allowance = 0;
  int32_t base_minutes = 0;
  int32_t midnight_correction = 0;
  int warned = 0;
  int32_t saved_minutes = 0;
  /// The tick count at the last look: midnight is when it runs back.
  int32_t last_tick = 0;
};

/// One key wait's idle watch, in units of kTicksPerIdleUnit ticks.
struct IdleWatch {
  int32_t start = 0;
  int32_t now = 0;
  int warned = 0;
};

/// The caller's time and the idle watch; the door decides what happens when
/// either runs out.
class CallClock {
 public:
  explicit CallClock(Clock& clock) : clock_(clock) {}

  /// Starts the caller's `minutes`, `less` ticks short.
  void start(int32_t minutes, int32_t less);
  /// Ticks used since the start, midnight's run-back of the count included.
  int32_t elapsed_ticks();
  /// Seconds left (rounded), for the status field.
  int seconds_left();
  /// Whole minutes left as the game counts them down.
  int minutes_left();
  /// Keeps the minutes left while the clock stands (a chat).
  void pause() { state_.saved_minutes = minutes_left(); }
  /// Starts again from the minutes kept by pause.
  void resume() { start(state_.saved_minutes, 0); }
  /// Moves the start tick (the sysop's Alt-= and Alt-minus); false, and
  /// nothing moved, where the counters would overflow.
  bool shift(int32_t ticks);
  /// The "less than two minutes" warning is given once.
  bool warned() const { return state_.warned != 0; }
  void set_warned() { state_.warned = 1; }
  const DoorClock& state() const { return state_; }

  /// The idle count starts afresh (a sysop key, the end of a chat).
  void reset_idle();
  /// A key wait begins: its watch counts from now, unwarned.
  void start_wait();
  /// The watch of the running key wait, brought up to now.
  IdleWatch& wait_now();

 private:
  int32_t idle_units() { return clock_.steady_ticks() / kTicksPerIdleUnit; }

  Clock& clock_;
  DoorClock state_;
  IdleWatch idle_;
};

}  // namespace zarn
