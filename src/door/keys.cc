// Key input from the console and the line: one view of both, a wait that
// keeps the call alive (sysop keys, clock, idle limit) and sleeps between
// passes instead of spinning.
#include <algorithm>

#include "door/door.h"

namespace zarn {
namespace {

// A wait never sleeps longer than this, so the clock field stays current.
constexpr int64_t kMaxSleepMs = 1000;

}  // namespace

void Door::run_events() {
  // The game keeps each of its traps from running inside itself.
  if (event_check_) event_check_();
}

std::optional<ConsoleKey> Door::read_key() {
  session_check(0);
  run_events();
  if (auto key = console().peek_key()) {
    // An Alt key is the sysop's: it is served here, so every key wait that
    // polls read_key answers the sysop keys, and the game never sees it.
    if (key->alt) {
      sysop_keys();
      return std::nullopt;
    }
    return console().take_key();
  }
  return read_caller_key();
}

std::optional<ConsoleKey> Door::read_caller_key() {
  // The bytes of a sequence the decoder swallows are taken in one go, so a
  // cursor key never leaves a wait asleep on bytes already read.
  while (caller_byte_waiting()) {
    if (auto key = caller_keys_.feed(caller_byte())) return key;
  }
  return std::nullopt;
}

bool Door::caller_byte_waiting() {
  if (!filter_answers_) return line_->comm_data_waiting();
  if (passed_at_ < passed_.size()) return true;
  passed_.clear();
  passed_at_ = 0;
  const int64_t now = clock().steady_ms();
  while (passed_.empty() && line_->comm_data_waiting()) answers_.feed(line_->comm_read_byte(), now, passed_);
  if (passed_.empty()) answers_.expire(now, passed_);
  return !passed_.empty();
}

uint8_t Door::caller_byte() {
  if (!filter_answers_) return line_->comm_read_byte();
  return passed_at_ < passed_.size() ? static_cast<uint8_t>(passed_[passed_at_++]) : 0;
}

int Door::key_waiting() {
  sysop_poll();
  if (console().peek_key()) return 1;
  if (caller_byte_waiting()) return 1;
  return 0;
}

void Door::release_time_slice() {
  line_->flush();
  show_console();
  // Sleep until input arrives or the next idle unit begins, or
  // the game's next timed event, whichever comes first.
  int64_t now_ms = clock().steady_ms_of_day();
  int32_t tick = ms_to_ticks(now_ms);
  int64_t next_unit = (static_cast<int64_t>(tick) / kTicksPerIdleUnit + 1) * kTicksPerIdleUnit;
  int64_t timeout = std::clamp<int64_t>(ms_until_tick(now_ms, next_unit), 1, kMaxSleepMs);
  if (next_event_ms_) timeout = std::clamp<int64_t>(next_event_ms_(), 0, timeout);
  // A lone ESC held by the console becomes the Escape key after a short delay;
  // wake for it, so an Escape and a following key are never read as one Alt key.
  int pending = console().pending_key_ms();
  if (pending >= 0) timeout = std::min<int64_t>(timeout, pending);
  // So does what the answer filter holds: an Escape key, or a cut answer
  // to drop.
  if (filter_answers_) {
    int64_t held = answers_.ms_until_due(clock().steady_ms());
    if (held >= 0) timeout = std::min<int64_t>(timeout, held);
  }
  platform_.waiter.wait(static_cast<int>(timeout), console().wait_fd(), line_->wait_fd());
}

void Door::wait_for_key() {
  clock_.start_wait();
  for (;;) {
    if (key_waiting()) return;
    if (setting(kReleaseTimeSlices) == 1) release_time_slice();
    sysop_poll();
    IdleWatch& watch = clock_.wait_now();
    session_check(0);
    run_events();
    idle_check(watch);
  }
}

ConsoleKey Door::get_key() {
  session_check(0);
  for (;;) {
    wait_for_key();
    if (auto key = read_key()) return *key;
  }
}

void Door::flush_input() {
  line_->comm_purge_input();
  caller_keys_.reset();
  answers_.reset();
  passed_.clear();
  passed_at_ = 0;
  while (console().take_key()) {
  }
}

}  // namespace zarn
