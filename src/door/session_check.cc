// The session check after every print (the status area's clock field, the
// time limit and its warning), the idle limit, and the ends of a call
// raised inside the door layer.
#include <charconv>
#include <cmath>
#include <cstdint>

#include "door/door.h"

namespace zarn {
namespace {

// A day holds 87390 idle units.
constexpr int32_t kIdleUnitsPerDay = kTicksPerDay / kTicksPerIdleUnit;

}  // namespace

int Door::minutes_left() {
  session_check(0);
  return clock_.minutes_left();
}

void Door::pause_clock() {
  session_check(0);
  clock_.pause();
  table_setting(kClockRunning) = 0;
}

void Door::resume_clock() {
  clock_.resume();
  table_setting(kClockRunning) = 1;
  session_check(0);
}

void Door::session_check(int mode) {
  if (mode == 1) {
    if (!status_.on()) return;
    status_.clear();
    status_.write(text(kTextCallerName), 25, 2);
    status_.write(session_.local_flag == 1 ? text(kTextLocalMode) : text(kTextBaud), 25, setting(kBaudColumn));
    if (last_door_row_ < 24) status_.write(text(kTextBanner), 24, 1);
  }
  int left = clock_.seconds_left();
  if (status_.on()) {
    if (setting(kClockRunning) == 1) {
      // Runs after every print: the number is built in place, " 5 min. ".
      char number[16];
      const auto [end, ec] = std::to_chars(number + 1, number + sizeof number, left / 60 + 1);
      (void)ec;  // an int always fits
      number[0] = ' ';
      const char* first = number[1] == '-' ? number + 1 : number;
      const int width = static_cast<int>(end - first);
      status_.write(std::string_view(first, static_cast<size_t>(width)), 25, 72);
      status_.write(text(kTextMinutes), 25, 72 + width);
    } else {
      status_.write(text(kTextPaused), 25, 72);
    }
  }
  if (left < -1) time_exceeded_exit();
  if (left < setting(kTimeWarning) && setting(kTimeWarning) > 0 && !clock_.warned()) {
    out_.door_bell();
    out_.door_print_unchecked("\r\n" + text(kTextTimeWarning) + "\r\n");
    clock_.set_warned();
  }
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
    outcome_.end = CallEnd::kIdle;
    door_exit();
  }
}

void Door::time_exceeded_exit() {
  status_.write(text(kTextExceeded), last_door_row_ + 1, 70);
  out_.door_bell();
  out_.door_print_unchecked(text(kTextTimeLimitExceeded));
  hang_up();
  outcome_.end = CallEnd::kTimeLimit;
  door_exit();
}

void Door::carrier_lost_exit() {
  status_.message(text(kTextNoCarrier));
  wait_ticks(setting(kCarrierLossDelay));
  outcome_.end = CallEnd::kCarrierLost;
  door_exit();
}

void Door::hang_up() {
  status_.message(text(kTextHangingUp));
  if (session_.local_flag == 0) {
    line_->comm_set_dtr(false);
    wait_ticks(setting(kHangUpDelay));
    line_->comm_set_dtr(true);
  }
}

void Door::door_exit() {
  if (session_.graphics_mode != 0) {
    out_.door_send_remote(bytes::kAnsiReset);
    out_.local_display(bytes::kAnsiReset);
  }
  if (session_.local_flag == 1) {
    clear_console();
  } else {
    status_.message(text(kTextReturningToBbs));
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

void Door::show_console() { console().show_view(screen(), out_.caller_screen().screen()); }

MonitorInfo Door::monitor_info() {
  MonitorInfo info;
  info.caller = session_.caller_name;
  // What the status row's clock field shows: the paused clock keeps the
  // minutes it had.
  info.minutes_left = setting(kClockRunning) == 1 ? clock_.seconds_left() / 60 + 1 : clock_.state().saved_minutes;
  info.activity = in_shell_ ? "shell" : in_chat() ? "chat" : activity_;
  info.terminal = terminal_text(terminal_);
  return info;
}

}  // namespace zarn
