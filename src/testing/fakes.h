#pragma once
// Fakes of the platform seams for tests: a clock that only moves when told
// (or when the door sleeps), a scripted console and a scripted line. Input
// can be scheduled at a fake time, so idle limits and timers run in
// microseconds.
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "door/door.h"
#include "platform/platform.h"

namespace zarn::testing {

/// Stand-in descriptors, so the fake waiter knows which inputs a wait is for.
constexpr int kFakeLineFd = 1000, kFakeConsoleFd = 1001;

/// A clock on a continuous fake timeline; the day rolls over at midnight.
/// `now_ms` is the forward-only clock; the wall clock is `now_ms` moved by
/// the changes made to it (summer time, the sysop setting it), which a test
/// makes at once or schedules for a fake time.
class FakeClock : public Clock {
 public:
  int64_t now_ms = 10LL * 3600 * 1000;  ///< 10:00:00 on day 0
  std::string date = "12-22-2026";
  int32_t ticks() override { return ms_to_ticks(ms_since_midnight()); }
  int64_t ms_since_midnight() override { return wall_ms() % kMsPerDay; }
  std::string date_text() override { return date; }
  std::string time_text() override {
    int64_t s = ms_since_midnight() / 1000;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(s / 3600),
                  static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    return buf;
  }
  int64_t steady_ms() override { return now_ms; }
  void advance_ms(int64_t ms) { now_ms += ms; }
  /// Moves both clocks to h:m:s of the present fake day (before a call starts).
  void set_time(int h, int m, int s) {
    now_ms = (now_ms / kMsPerDay) * kMsPerDay + (h * 3600LL + m * 60 + s) * 1000 - wall_shift_ms_;
  }
  /// Moves the wall clock alone, now.
  void shift_wall_ms(int64_t ms) { wall_shift_ms_ += ms; }
  /// Moves the wall clock alone by `ms` once the fake time reaches `at_ms`.
  void shift_wall_at(int64_t at_ms, int64_t ms) {
    scheduled_at_ms_ = at_ms;
    scheduled_shift_ms_ = ms;
  }
  /// The wall clock in milliseconds on the fake timeline.
  int64_t wall_ms() {
    if (scheduled_at_ms_ >= 0 && now_ms >= scheduled_at_ms_) {
      wall_shift_ms_ += scheduled_shift_ms_;
      scheduled_at_ms_ = -1;
    }
    return now_ms + wall_shift_ms_;
  }

 private:
  int64_t wall_shift_ms_ = 0;
  int64_t scheduled_at_ms_ = -1, scheduled_shift_ms_ = 0;
};

/// What the far end of the fake line sees and sends.
struct FakeLineState {
  int comm_type = kCommHandedOver;
  std::string sent;                                ///< every byte the door sent
  std::deque<std::pair<int64_t, uint8_t>> input;   ///< bytes arriving at a fake time
  int64_t carrier_lost_at = -1;                    ///< fake time of the carrier loss
  std::vector<bool> dtr;                           ///< every DTR change
  int purges = 0;
  int flushes = 0;
  bool closed = false;
  /// Sees every write the door makes, as it makes it (a caller's terminal).
  std::function<void(std::string_view)> on_send;
};

class FakeLine : public Line {
 public:
  FakeLine(FakeLineState& s, FakeClock& c) : s_(s), c_(c) {}
  int comm_type() const override { return s_.comm_type; }
  void comm_send_string(std::string_view b) override {
    if (comm_carrier_lost()) return;
    s_.sent.append(b);
    if (s_.on_send) s_.on_send(b);
  }
  bool comm_data_waiting() override { return !s_.input.empty() && s_.input.front().first <= c_.now_ms; }
  uint8_t comm_read_byte() override {
    uint8_t b = s_.input.front().second;
    s_.input.pop_front();
    return b;
  }
  bool comm_carrier_lost() override { return s_.carrier_lost_at >= 0 && c_.now_ms >= s_.carrier_lost_at; }
  void comm_set_dtr(bool raise) override { s_.dtr.push_back(raise); }
  void comm_purge_input() override {
    ++s_.purges;
    while (comm_data_waiting()) s_.input.pop_front();
  }
  void flush() override { ++s_.flushes; }
  void comm_close() override { s_.closed = true; }
  int wait_fd() const override { return kFakeLineFd; }

 private:
  FakeLineState& s_;
  FakeClock& c_;
};

/// A console with scheduled keys; it keeps the last screen it was shown.
class FakeConsole : public Console {
 public:
  explicit FakeConsole(FakeClock& c) : c_(c) {}
  bool present = true;
  bool gone = false;  ///< the console's terminal has gone away
  std::deque<std::pair<int64_t, ConsoleKey>> keys;
  Screen shown;
  int shows = 0;
  bool available() const override { return present; }
  bool lost() const override { return gone; }
  std::optional<ConsoleKey> peek_key() override {
    if (keys.empty() || keys.front().first > c_.now_ms) return std::nullopt;
    return keys.front().second;
  }
  std::optional<ConsoleKey> take_key() override {
    auto k = peek_key();
    if (k) keys.pop_front();
    return k;
  }
  bool take_f10() override {
    for (auto it = keys.begin(); it != keys.end(); ++it) {
      if (it->first > c_.now_ms) break;
      if (it->second.text == kF10Key.text) {
        keys.erase(it);
        return true;
      }
    }
    return false;
  }
  void show(const Screen& s) override {
    shown = s;
    ++shows;
  }
  int wait_fd() const override { return kFakeConsoleFd; }

 private:
  FakeClock& c_;
};

/// Sleeping advances the fake clock up to the timeout or the next scheduled
/// input, whichever is sooner.
class FakeWaiter : public Waiter {
 public:
  FakeWaiter(FakeClock& c, FakeLineState& l, FakeConsole& k) : c_(c), l_(l), k_(k) {}
  int64_t limit_ms = 3 * kMsPerDay;  ///< a runaway test stops here
  long long waits = 0;
  void wait(int timeout_ms, int fd_a, int fd_b) override {
    ++waits;
    auto waits_on = [&](int fd) { return fd_a == fd || fd_b == fd; };
    int64_t until = c_.now_ms + (timeout_ms < 0 ? 0 : timeout_ms);
    // Input cuts the sleep short only when the wait is for that input.
    if (waits_on(kFakeLineFd) && !l_.input.empty())
      until = std::min(until, std::max(c_.now_ms, l_.input.front().first));
    if (waits_on(kFakeConsoleFd) && !k_.keys.empty())
      until = std::min(until, std::max(c_.now_ms, k_.keys.front().first));
    if (waits_on(kFakeLineFd) && l_.carrier_lost_at > c_.now_ms) until = std::min(until, l_.carrier_lost_at);
    c_.now_ms = until;
    if (c_.now_ms > limit_ms) throw std::runtime_error("fake time ran past its limit");
  }

 private:
  FakeClock& c_;
  FakeLineState& l_;
  FakeConsole& k_;
};

/// The whole fake world a door runs in.
struct FakeWorld {
  FakeClock clock;
  FakeLineState line;
  FakeConsole console{clock};
  FakeWaiter waiter{clock, line, console};
  int shells = 0;
  Platform platform{clock, console, waiter,
                    [this](int port, int) -> std::unique_ptr<Line> {
                      if (port == 0 && line.comm_type == kCommNone) return nullptr;
                      return std::make_unique<FakeLine>(line, clock);
                    },
                    [this] { ++shells; }};

  /// Caller bytes arriving `after_ms` from now.
  void caller_types(std::string_view bytes, int64_t after_ms = 0) {
    for (char b : bytes) line.input.emplace_back(clock.now_ms + after_ms, static_cast<uint8_t>(b));
  }
  /// A console key arriving `after_ms` from now.
  void console_key(std::string text, bool alt = false, int64_t after_ms = 0) {
    console.keys.emplace_back(clock.now_ms + after_ms, ConsoleKey{std::move(text), alt});
  }
  void alt_key(int scan_code, int64_t after_ms = 0) {
    console_key(std::string{'\0', static_cast<char>(scan_code)}, true, after_ms);
  }
};

/// Row `row` of the screen as text (characters only).
inline std::string row_text(const Screen& s, int row) {
  std::string out;
  for (int c = 1; c <= kScreenCols; ++c) out += static_cast<char>(s.at(row, c).ch);
  return out;
}

/// A session record for a remote ANSI caller.
inline SessionRecord remote_caller(std::string name = "JOHN SMITH", std::string graphics = "1",
                                   std::string minutes = "30") {
  SessionRecord r;
  r.drop_file_path = "/bbs/DOOR.SYS";
  r.drop_file_type = kDropDoorSys;
  r.caller_name = std::move(name);
  r.baud_text = "38400 BAUD";
  r.port_text = "1";
  r.graphics_text = std::move(graphics);
  r.time_left_text = std::move(minutes);
  r.loaded_flag = 1;
  return r;
}

}  // namespace zarn::testing
