#pragma once
// The door layer: the session with the caller, as the game sees it. Door is
// a facade over the parts that own their state: the numbered tables, the
// output and its two views (term/output.h), the line, the door clock and
// idle watch (call_clock.h), the status area (status_area.h), key input and
// the sysop's keys, chat (chat.h) and shell. Every end of a call it raises
// goes through door_exit, which throws CallEnded.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/caller_keys.h"
#include "codec/keys.h"
#include "codec/monitor_frames.h"
#include "codec/terminal_answers.h"
#include "door/call_clock.h"
#include "door/call_outcome.h"
#include "door/door_tables.h"
#include "door/session_record.h"
#include "door/status_area.h"
#include "platform/platform.h"
#include "term/local_terminal.h"
#include "term/output.h"
#include "codec/text_ops.h"

namespace zarn {

/// Whether door_start lets a caller without ANSI or AVATAR in. The game
/// needs colour and cursor positioning; the league's standings read as well
/// in plain text.
enum class PlainCallers { kRefused, kServed };

/// The exit status of a call that met a run-time error.
inline constexpr int kExitRunError = 3;

/// Thrown by door_exit: the call is over. Only main (and tests) catch it.
struct CallEnded {
  int status = 0;  ///< the process's exit status
};

class Door {
 public:
  explicit Door(Platform& platform);

  // --- the call's record and the numbered tables ---
  SessionRecord& session() { return session_; }
  const SessionRecord& session() const { return session_; }
  const std::string& text(DoorText n) const { return texts_.at(static_cast<size_t>(n)); }
  int setting(DoorSetting n) const { return settings_.at(static_cast<size_t>(n)); }
  void set_door_text(DoorText n, std::string t);
  void set_door_setting(DoorSetting n, int v);
  /// How the call ended and its account, for the call log: every end sets
  /// `end` just before door_exit, so the last end named counts.
  CallOutcome& outcome() { return outcome_; }
  const CallOutcome& outcome() const { return outcome_; }
  /// Labels made by door_start for the status banner.
  const std::string& terminal_label() const { return terminal_label_; }
  const std::string& multitasker_label() const { return multitasker_label_; }

  // --- the caller's terminal ---
  /// The caller's character set as the command line named it, applied to the
  /// line before the door was made (door/caller_charset.h); `ask`: the
  /// terminal is asked at start instead (an ANSI caller on a line), and the
  /// door turns to what it answers.
  void set_charset(Charset charset, bool ask) {
    terminal_.charset = charset;
    ask_terminal_ = ask;
  }
  /// What the terminal said (or the set named, when it was not asked).
  const TerminalReport& terminal() const { return terminal_; }

  // --- start, output, the caller's time ---
  /// Builds the tables, opens the line, starts the clock and status area and
  /// turns plain-ASCII callers away unless told to serve them. Returns only
  /// for the callers it serves.
  void door_start(PlainCallers plain = PlainCallers::kRefused);
  /// Nonzero when the carrier is gone; 0 with no line.
  int door_carrier_lost();
  DoorOutput& out() { return out_; }
  /// The sysop's view (see DoorOutput): the console's cells, which the
  /// console's own printing also writes.
  Screen& screen() { return out_.sysop_view().screen(); }
  const Screen& screen() const { return out_.sysop_view().screen(); }
  /// Minutes left on the door clock, after the session check.
  int minutes_left();
  /// Seconds left on the door clock (rounded), for the status field.
  int seconds_left() { return clock_.seconds_left(); }
  const CallClock& call_clock() const { return clock_; }

  // --- keys and waits ---
  /// One key or nothing, never waiting: a console key first, else the
  /// caller's, decoded once here (a caller's cursor key is the console's
  /// byte 0 and scan code). An Alt key at the console is served as a sysop
  /// key and gives nothing, so every key wait answers the sysop.
  std::optional<ConsoleKey> read_key();
  /// Sleeps until input arrives or the next clock event is due, after writing
  /// out pending output and showing the console.
  void release_time_slice();
  /// How many sysop keys have been served so far: a key wait that sees it
  /// change starts its own idle count again, as the door's does.
  int sysop_keys_served() const { return sysop_keys_served_; }
  /// Minutes the sysop has given (Alt-=, +1) and taken (Alt-minus, -1) in all.
  int sysop_minutes() const { return sysop_minutes_; }
  /// True while a chat runs: the caller's clock stands still.
  bool in_chat() const { return settings_[kInChat] == 1; }

  // --- the game's side ---
  /// The game's event traps (minute timer, F10), run at every output and
  /// every key poll.
  void set_event_check(std::function<void()> check) { event_check_ = std::move(check); }
  /// Milliseconds until the game's next timed event (or a large number), so
  /// that waits wake in time for it.
  void set_next_event_ms(std::function<int64_t()> f) { next_event_ms_ = std::move(f); }
  /// What the caller is doing ("title", "menu", "card table"...) for the
  /// sysop monitor; the game sets it at each of its screens.
  void set_activity(std::string_view what) { activity_ = what; }
  /// The caller's name, the minutes the status row shows and the activity.
  MonitorInfo monitor_info();
  Clock& clock() { return platform_.clock; }
  Console& console() { return platform_.console; }

  // --- the end ---
  [[noreturn]] void door_exit();
  /// Keeps one line for standard error (the BBS's log) about a run-time
  /// error; a call that has any ends with kExitRunError.
  void note_run_error(std::string line) { run_errors_.push_back(std::move(line)); }
  const std::vector<std::string>& run_errors() const { return run_errors_; }

 private:
  friend class SysopChat;
  friend struct DoorInside;  // the door's own tests (door/door_inside.h)

  // Start (door_start.cc).
  void fill_tables();
  void door_open_line(int port, int method, int flow, int irq);
  /// The status area follows the settings of its rows, colour and switch.
  void place_status();
  int detect_multitasker() const { return 0; }
  /// The texts that hold the caller's name.
  void fill_name_texts();
  /// Asks the caller's terminal and waits for its answers (at most
  /// kAnswerWaitMs), then turns the call to the set they name
  /// (terminal_question.cc).
  void ask_terminal();
  /// Both views blank, as the console is cleared.
  void clear_console();

  // The session check and the door's ends (session_check.cc).
  void session_check(int mode);
  void pause_clock();
  void resume_clock();
  void idle_check(IdleWatch& watch);
  [[noreturn]] void time_exceeded_exit();
  [[noreturn]] void carrier_lost_exit();
  void hang_up();
  /// Waits the given number of clock ticks, sleeping.
  void wait_ticks(int ticks);
  void show_console();

  // Keys (keys.cc).
  void run_events();
  /// The caller's next key from the line, or nothing.
  std::optional<ConsoleKey> read_caller_key();
  /// True when a byte of the caller's is ready for the key decoder: after
  /// the terminal was asked, its answers are taken out first, wherever they
  /// come.
  bool caller_byte_waiting();
  uint8_t caller_byte();
  int key_waiting();
  void wait_for_key();
  ConsoleKey get_key();
  void flush_input();

  // The sysop (sysop.cc).
  /// The door's own poll: one sysop key, then the carrier test (setting 7).
  void sysop_poll();
  /// The one key table of the sysop keys, for every key wait: takes an Alt key
  /// waiting first at the console and acts on it (chat, shell, hang-up, back
  /// to the BBS, a minute less or more). True when it took one. Never tests
  /// the carrier, so the game's own carrier end still saves the record.
  bool sysop_keys();
  /// The carrier test is on and the caller is gone: the line's carrier, or
  /// without a line the console's hang-up.
  bool call_lost();
  void sysop_chat();
  void dos_shell();
  /// After a chat or a shell: the caller's screen drawn afresh as it was
  /// before, and the sysop view's cells put back, so the call goes on where it was.
  void give_back_screen(const LocalTerminal& caller_before, const Screen& view_before);

  std::string& table_text(DoorText n) { return texts_.at(static_cast<size_t>(n)); }
  int& table_setting(DoorSetting n) { return settings_.at(static_cast<size_t>(n)); }

  Platform& platform_;
  SessionRecord session_;
  CallOutcome outcome_;
  std::array<std::string, kLastDoorText + 1> texts_{};
  std::array<int, kLastDoorSetting + 1> settings_{};
  std::string terminal_label_, multitasker_label_;
  std::string activity_ = "starting";
  DoorOutput out_;
  StatusArea status_{out_.sysop_view().screen()};
  CallClock clock_{platform_.clock};
  CallerKeyDecoder caller_keys_;
  TerminalReport terminal_;
  bool ask_terminal_ = false;
  /// Once the terminal was asked: its answers out of the caller's bytes, and
  /// the bytes let through, not yet decoded.
  bool filter_answers_ = false;
  AnswerFilter answers_;
  std::string passed_;
  size_t passed_at_ = 0;
  std::unique_ptr<Line> line_;
  int comm_type_ = kCommNone;
  int last_door_row_ = 23;
  int idle_limit_ = 120;
  bool in_shell_ = false;
  int sysop_keys_served_ = 0;
  int sysop_minutes_ = 0;
  std::function<void()> event_check_;
  std::function<int64_t()> next_event_ms_;
  std::vector<std::string> run_errors_;
};

}  // namespace zarn
