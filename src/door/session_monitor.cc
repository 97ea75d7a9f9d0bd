// The door clock, the status area on the bottom console rows, the idle limit
// and the ends of a call raised inside the door layer.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "door/door.h"
#include "door/drop_file.h"

namespace zarn {
namespace {

constexpr int32_t kTicksPerMinute = 1092;
// A day holds 87390 idle units.
constexpr int32_t kIdleUnitsPerDay = kTicksPerDay / kTicksPerIdleUnit;

// A drop file may claim any number of minutes, up to what an int holds; the
// ticks for them are held to what an int32 counts (over three years).
int32_t ticks_for_minutes(int32_t minutes, int32_t less) {
  int64_t ticks = int64_t{minutes} * kTicksPerMinute - less;
  return static_cast<int32_t>(std::clamp<int64_t>(ticks, INT32_MIN, INT32_MAX));
}

}  // namespace

int32_t Door::elapsed_ticks() {
  // Counted on the forward-only clock, so summer time and a clock set by
  // hand take no time from the caller and give none. Its count falls back
  // at midnight like the PC's: a count below the start tick alone does not
  // say so, because the sysop's Alt-= moves the start tick past the present.
  int32_t now = clock().steady_ticks();
  if (passed_midnight(clock_.last_tick, now, kTicksPerDay)) clock_.midnight_correction += kTicksPerDay;
  clock_.last_tick = now;
  const int64_t elapsed = int64_t{clock_.midnight_correction} + now - clock_.start_tick;
  return static_cast<int32_t>(std::clamp<int64_t>(elapsed, INT32_MIN, INT32_MAX));
}

int Door::seconds_left() {
  // Ticks to seconds (18.2 a second), rounded to the nearest, in integers
  // because it runs after every print (ten times a whole tick count is never
  // an odd 91 tenths away from a second, so there are no halves to break).
  const int64_t tenths = (int64_t{clock_.allowance} - elapsed_ticks()) * 10;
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

void Door::start_clock() {
  clock_.start_tick = clock_.last_tick = clock().steady_ticks();
  clock_.midnight_correction = 0;
  clock_.base_minutes = integer_text_value(text(kTextTimeLeft));
  clock_.allowance = ticks_for_minutes(clock_.base_minutes, 18);
}

int Door::minutes_left() {
  session_check(0);
  return clock_.base_minutes - elapsed_ticks() / kTicksPerMinute;
}

void Door::pause_clock() {
  clock_.saved_minutes = minutes_left();
  setting(kClockRunning) = 0;
}

void Door::resume_clock() {
  clock_.start_tick = clock_.last_tick = clock().steady_ticks();
  clock_.midnight_correction = 0;
  clock_.base_minutes = clock_.saved_minutes;
  clock_.allowance = ticks_for_minutes(clock_.saved_minutes, 0);
  setting(kClockRunning) = 1;
  session_check(0);
}

void Door::session_check(int mode) {
  if (mode == 1) {
    if (setting(kStatusLineOn) != 1) return;
    clear_status_area();
    status_write(text(kTextCallerName), 25, 2, setting(kStatusAttribute));
    status_write(session.local_flag == 1 ? text(kTextLocalMode) : text(kTextBaud), 25, setting(kBaudColumn), setting(kStatusAttribute));
    if (last_door_row_ < 24) status_write(text(kTextBanner), 24, 1, setting(kStatusAttribute));
  }
  int left = seconds_left();
  if (setting(kStatusLineOn) == 1) {
    if (setting(kClockRunning) == 1) {
      // Runs after every print: the number is built in place, " 5 min. ".
      char number[16];
      const auto [end, ec] = std::to_chars(number + 1, number + sizeof number, left / 60 + 1);
      (void)ec;  // an int always fits
      number[0] = ' ';
      const char* first = number[1] == '-' ? number + 1 : number;
      const int width = static_cast<int>(end - first);
      status_write(std::string_view(first, static_cast<size_t>(width)), 25, 72, setting(kStatusAttribute));
      status_write(text(kTextMinutes), 25, 72 + width, setting(kStatusAttribute));
    } else {
      status_write(text(kTextPaused), 25, 72, setting(kStatusAttribute));
    }
  }
  if (left < -1) time_exceeded_exit();
  if (left < setting(kTimeWarning) && setting(kTimeWarning) > 0 && clock_.warned == 0) {
    out_.door_bell();
    out_.door_print_unchecked("\r\n" + text(kTextTimeWarning) + "\r\n");
    clock_.warned = 1;
  }
}

void Door::status_write(std::string_view text, int row, int col, int attribute) {
  // Written straight into the cells, without the emulator; anything past
  // column 80 is cut off.
  if (row < 1 || row > kScreenRows || col < 1) return;
  for (size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    if (c > kScreenCols) break;
    screen().at(row, c) = Cell{static_cast<uint8_t>(text[i]), static_cast<uint8_t>(attribute)};
  }
}

void Door::clear_status_area() {
  if (setting(kStatusLineOn) != 1) return;
  for (int row = last_door_row_ + 1; row <= 25; ++row)
    status_write(std::string(80, ' '), row, 1, setting(kStatusAttribute));
}

void Door::status_message(std::string_view msg) {
  status_write(std::string(80, ' '), 25, 1, setting(kStatusAttribute));
  int col = (80 - static_cast<int>(msg.size())) / 2;
  status_write(msg, 25, col < 1 ? 1 : col, setting(kStatusAttribute));
}

void Door::reset_idle() {
  idle_.start = idle_.now = clock().steady_ticks() / kTicksPerIdleUnit;
}

void Door::idle_check(IdleWatch& watch) {
  int32_t idle = static_cast<int32_t>(day_count_step(watch.start, watch.now, kIdleUnitsPerDay));
  if (idle > idle_limit_ - 30 && watch.warned == 0) {
    out_.door_bell();
    out_.door_print_line(text(kTextIdleWarning));
    watch.warned = 1;
  }
  if (idle > idle_limit_) {
    out_.door_print_line(text(kTextIdleHangUp));
    wait_ticks(54);
    hang_up();
    door_exit();
  }
}

void Door::time_exceeded_exit() {
  status_write(text(kTextExceeded), last_door_row_ + 1, 70, setting(kStatusAttribute));
  out_.door_bell();
  out_.door_print_unchecked(text(kTextTimeLimitExceeded));
  hang_up();
  door_exit();
}

void Door::carrier_lost_exit() {
  status_message(text(kTextNoCarrier));
  wait_ticks(setting(kCarrierLossDelay));
  door_exit();
}

void Door::hang_up() {
  status_message(text(kTextHangingUp));
  if (session.local_flag == 0) {
    line_->comm_set_dtr(false);
    wait_ticks(setting(kHangUpDelay));
    line_->comm_set_dtr(true);
  }
}

void Door::door_exit() {
  if (session.graphics_mode != 0) {
    out_.door_send_remote(bytes::kAnsiReset);
    out_.local_display(bytes::kAnsiReset);
  }
  if (session.local_flag == 1) {
    clear_console();
  } else {
    status_message(text(kTextReturningToBbs));
  }
  if (comm_type_ == kCommDirect || comm_type_ == kCommHandedOver) {
    line_->flush();
    line_->comm_close();
  }
  show_console();
  throw CallEnded{run_errors_.empty() ? 0 : kExitRunError};
}

void Door::wait_ticks(int ticks) {
  line_->flush();
  show_console();
  int64_t start = clock().steady_ms_of_day();
  int64_t total = static_cast<int64_t>(std::ceil(ticks * kMsPerTick));
  for (;;) {
    int64_t passed = day_count_step(start, clock().steady_ms_of_day(), kMsPerDay);
    if (passed >= total) return;
    platform_.waiter.wait(static_cast<int>(total - passed), -1, -1);
  }
}

void Door::show_console() { console().show_view(screen(), caller_screen()); }

MonitorInfo Door::monitor_info() {
  MonitorInfo info;
  info.caller = session.caller_name;
  // What the status row's clock field shows: the paused clock keeps the
  // minutes it had.
  info.minutes_left = setting(kClockRunning) == 1 ? seconds_left() / 60 + 1 : clock_.saved_minutes;
  info.activity = in_shell_ ? "shell" : in_chat() ? "chat" : activity_;
  return info;
}

}  // namespace zarn
