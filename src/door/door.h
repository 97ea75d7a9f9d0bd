#pragma once
// The door layer: the session with the caller. It owns the numbered tables,
// the local terminal and the output primitives, the line, the door clock and
// status area, key input and the sysop's keys. Every end of a call it raises
// goes through door_exit, which throws CallEnded.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_tables.h"
#include "door/session_record.h"
#include "codec/caller_keys.h"
#include "codec/keys.h"
#include "codec/monitor_frames.h"
#include "platform/platform.h"
#include "term/local_terminal.h"
#include "term/output.h"
#include "term/text_ops.h"

namespace zarn {

/// The exit status of a call that met a run-time error.
inline constexpr int kExitRunError = 3;

/// Thrown by door_exit: the call is over. Only main (and tests) catch it.
struct CallEnded {
  int status = 0;  ///< the process's exit status
};

/// The door clock: ticks the caller may use from a start tick.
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

/// The unit of the idle watch: 18 clock ticks, about a second. The idle
/// limit is 120 of them.
inline constexpr int32_t kTicksPerIdleUnit = 18;

/// One key wait's idle watch, in units of kTicksPerIdleUnit ticks.
struct IdleWatch {
  int32_t start = 0;
  int32_t now = 0;
  int warned = 0;
};

class Door {
 public:
  explicit Door(Platform& platform);

  // --- tables (numbered from 1) ---
  SessionRecord session;
  std::string& text(DoorText n) { return texts_.at(static_cast<size_t>(n)); }
  int& setting(DoorSetting n) { return settings_.at(static_cast<size_t>(n)); }
  void set_door_text(DoorText n, std::string t) { text(n) = std::move(t); }
  void set_door_setting(DoorSetting n, int v) { setting(n) = v; }
  int graphics_mode() const { return session.graphics_mode; }
  /// Labels made by door_start for the status banner.
  const std::string& terminal_label() const { return terminal_label_; }
  const std::string& multitasker_label() const { return multitasker_label_; }

  // --- start and line ---
  /// Builds the tables, opens the line, starts the clock and status area and
  /// turns plain-ASCII callers away. Returns only for ANSI and AVATAR callers.
  void door_start();
  void door_open_line(int port, int method, int flow, int irq);
  /// Nonzero when the carrier is gone; 0 with no line.
  int door_carrier_lost();
  int comm_type() const { return comm_type_; }
  Line& line() { return *line_; }
  int last_door_row() const { return last_door_row_; }

  // --- output ---
  DoorOutput& out() { return out_; }
  /// The sysop's view (see DoorOutput): what the console shows.
  LocalTerminal& terminal() { return out_.sysop_view(); }
  Screen& screen() { return out_.sysop_view().screen(); }
  const Screen& screen() const { return out_.sysop_view().screen(); }
  /// The caller's whole screen, exactly as the caller got it.
  const Screen& caller_screen() const { return out_.caller_screen().screen(); }

  // --- what the sysop monitor lists ---
  /// What the caller is doing ("title", "menu", "card table"...); the
  /// game sets it at each of its screens.
  void set_activity(std::string_view what) { activity_ = what; }
  /// The caller's name, the minutes the status row shows and the activity.
  MonitorInfo monitor_info();

  // --- session monitor ---
  void start_clock();
  int minutes_left();
  void pause_clock();
  void resume_clock();
  void session_check(int mode);
  /// Writes straight into the status rows' cells, cut at column 80.
  void status_write(std::string_view text, int row, int col, int attribute);
  void clear_status_area();
  void status_message(std::string_view text);
  void reset_idle();
  void idle_check(IdleWatch& watch);
  [[noreturn]] void time_exceeded_exit();
  [[noreturn]] void carrier_lost_exit();
  void hang_up();
  [[noreturn]] void door_exit();
  /// Keeps one line for standard error (the BBS's log) about a run-time
  /// error; a call that has any ends with kExitRunError.
  void note_run_error(std::string line) { run_errors_.push_back(std::move(line)); }
  const std::vector<std::string>& run_errors() const { return run_errors_; }
  /// Seconds left on the door clock (rounded), for the status field.
  int seconds_left();
  /// Waits the given number of clock ticks, sleeping.
  void wait_ticks(int ticks);

  // --- key input ---
  /// One key or nothing, never waiting: a console key first, else the
  /// caller's, decoded once here (a caller's cursor key is the console's
  /// byte 0 and scan code). An Alt key at the console is served as a sysop
  /// key (sysop_keys) and gives nothing, so every key wait answers the sysop.
  std::optional<ConsoleKey> read_key();
  int key_waiting();
  void wait_for_key();
  ConsoleKey get_key();
  void flush_input();
  int detect_multitasker() const { return 0; }
  /// Sleeps until input arrives or the next clock event is due, after writing
  /// out pending output and showing the console.
  void release_time_slice();
  /// Shows the console screen as it stands.
  void show_console();

  // --- sysop ---
  /// The door's own poll: one sysop key, then the carrier test (setting 7).
  void sysop_poll();
  /// The one key table of the sysop keys, for every key wait: takes an Alt key
  /// waiting first at the console and acts on it (chat, shell, hang-up, back
  /// to the BBS, a minute less or more). True when it took one. Never tests
  /// the carrier, so the game's own carrier end still saves the record.
  bool sysop_keys();
  /// How many sysop keys have been served so far: a key wait that sees it
  /// change starts its own idle count again, as the door's does.
  int sysop_keys_served() const { return sysop_keys_served_; }
  /// Minutes the sysop has given (Alt-=, +1) and taken (Alt-minus, -1) in all.
  int sysop_minutes() const { return sysop_minutes_; }
  /// True while a chat runs: the caller's clock stands still.
  bool in_chat() const { return settings_[kInChat] == 1; }
  void sysop_chat();
  void dos_shell();
  bool in_shell() const { return in_shell_; }

  // --- hooks for the game ---
  /// The game's event traps (minute timer, F10), run at every output and
  /// every key poll.
  void set_event_check(std::function<void()> check) { event_check_ = std::move(check); }
  /// Milliseconds until the game's next timed event (or a large number), so
  /// that waits wake in time for it.
  void set_next_event_ms(std::function<int64_t()> f) { next_event_ms_ = std::move(f); }
  void run_events();

  Platform& platform() { return platform_; }
  Clock& clock() { return platform_.clock; }
  Console& console() { return platform_.console; }
  const DoorClock& door_clock() const { return clock_; }

 private:
  int32_t elapsed_ticks();
  /// The caller's next key from the line, or nothing.
  std::optional<ConsoleKey> read_caller_key();
  /// Moves the start tick by the sysop's Alt-= or Alt-minus; false (and
  /// nothing moved) where the clock's counters would overflow.
  bool shift_start_tick(int32_t ticks);
  void fill_tables();
  /// The carrier test is on and the caller is gone: the line's carrier, or
  /// without a line the console's hang-up.
  bool call_lost();
  void clear_console();
  /// After a chat or a shell: the caller's screen drawn afresh as it was
  /// before, and the sysop view's cells put back, so the call goes on where it was.
  void give_back_screen(const LocalTerminal& caller_before, const Screen& view_before);

  Platform& platform_;
  std::array<std::string, kLastDoorText + 1> texts_{};
  std::array<int, kLastDoorSetting + 1> settings_{};
  std::string terminal_label_, multitasker_label_;
  std::string activity_ = "starting";
  DoorOutput out_;
  std::unique_ptr<Line> line_;
  int comm_type_ = kCommNone;
  int last_door_row_ = 23;
  int idle_limit_ = 120;
  DoorClock clock_;
  IdleWatch idle_;
  CallerKeyDecoder caller_keys_;
  bool in_shell_ = false;
  int sysop_keys_served_ = 0;
  int sysop_minutes_ = 0;
  std::function<void()> event_check_;
  std::function<int64_t()> next_event_ms_;
  std::vector<std::string> run_errors_;
};

}  // namespace zarn
