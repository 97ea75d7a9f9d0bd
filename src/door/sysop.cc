// The sysop's keys at the console, the chat and the shell.
#include "door/door.h"
#include "term/repaint.h"

namespace zarn {
namespace {

constexpr int32_t kMinuteShift = 1080;  // ticks one Alt-minus or Alt-= moves

}  // namespace

bool Door::shift_start_tick(int32_t ticks) {
  // A key held down at a monitor presses thousands of times a minute: the
  // time given or taken stops where the counters would no longer hold it.
  // The ticks left and the start tick stay within an int32 (the elapsed
  // ticks, now minus the start tick, then do too), and so the minutes the
  // sysop gave, which the game's own minutes follow, stay far inside an int.
  const int64_t start = int64_t{clock_.start_tick} + ticks;
  const int64_t left = int64_t{clock_.allowance} - elapsed_ticks() + ticks;
  if (start > INT32_MAX - kTicksPerDay || start < INT32_MIN + kTicksPerDay) return false;
  if (left > INT32_MAX || left < INT32_MIN) return false;
  clock_.start_tick = static_cast<int32_t>(start);
  return true;
}

bool Door::call_lost() {
  // Without a line, the console reports the BBS's SIGHUP or SIGTERM (and its
  // own terminal gone); a chat would otherwise wait on for nobody.
  return setting(kCarrierTestOn) == 1 &&
         (line_->comm_carrier_lost() || (comm_type_ == kCommNone && console().lost()));
}

void Door::sysop_poll() {
  bool lost = call_lost();
  sysop_keys();
  if (lost) carrier_lost_exit();
}

bool Door::sysop_keys() {
  // The shell has the terminal; the keys typed there are its own.
  if (in_shell_) return false;
  auto key = console().peek_key();
  if (!key || !key->alt) return false;
  console().take_key();
  ++sysop_keys_served_;
  int scan = key->text.size() == 2 ? static_cast<uint8_t>(key->text[1]) : 0;
  switch (scan) {
    case scan::kAltC:
      reset_idle();
      if (!in_chat()) sysop_chat();
      break;
    case scan::kAltJ:
      dos_shell();
      break;
    case scan::kAltH:
      hang_up();
      door_exit();
    case scan::kAltR:
    case scan::kAltX:
      if (setting(kExitKeysOn) == 1) door_exit();
      break;
    case scan::kAltMinus:
      if (setting(kTimeKeysOn) == 1 && setting(kClockRunning) != 0) {
        reset_idle();
        if (shift_start_tick(-kMinuteShift)) --sysop_minutes_;
      }
      break;
    case scan::kAltEquals:
      if (setting(kTimeKeysOn) == 1 && setting(kClockRunning) != 0) {
        reset_idle();
        if (shift_start_tick(kMinuteShift)) ++sysop_minutes_;
      }
      break;
    default:
      break;  // any other Alt key is taken and dropped
  }
  return true;
}

void Door::dos_shell() {
  const LocalTerminal caller_before = out_.caller_screen();
  const Screen view_before = screen();
  in_shell_ = true;
  out_.door_print_line("\r\n" + text(kTextShellStart));
  line_->flush();
  clear_console();
  std::string banner = "\r\n" + text(kTextShellConsole);
  // Shown on the console only, at the top of the cleared screen.
  int row = 1, col = 1;
  for (char ch : banner) {
    if (ch == '\r') col = 1;
    else if (ch == '\n') ++row;
    else if (row <= kScreenRows && col <= kScreenCols) screen().at(row, col++) = Cell{static_cast<uint8_t>(ch), 7};
  }
  screen().cursor_row = setting(kShellCursorRow);
  screen().cursor_col = 1;
  show_console();
  if (platform_.run_shell) platform_.run_shell();
  setting(kShellOrChatDone) = 1;
  // The shell drew on the terminal; the door's cells are shown afresh.
  session_check(1);
  session_check(0);
  screen().cursor_row = screen().cursor_col = 1;
  out_.door_print_line("\r\n" + text(kTextShellReturn) + "\r\n");
  give_back_screen(caller_before, view_before);
  in_shell_ = false;
}

void Door::sysop_chat() {
  enum class Side { kNone, kConsole, kCaller };
  // The screens as they stand, to be given back when the chat ends.
  const LocalTerminal caller_before = out_.caller_screen();
  const Screen view_before = screen();
  pause_clock();
  setting(kInChat) = 1;
  Side last = Side::kNone;
  out_.door_print_line(text(kTextChatEntered));
  out_.local_display(text(kTextChatEscHint));
  out_.door_print_line(text(kTextChatHello));
  flush_input();
  std::string line;
  bool lost = false;
  for (;;) {
    // A lost carrier ends the chat, and the key wait it was opened from
    // takes the loss as it would have without the chat: the game's own
    // carrier end saves the caller's record, the door's own waits end the
    // call at once.
    lost = call_lost();
    if (lost) break;
    sysop_keys();
    std::string caller_key;
    if (auto k = read_caller_key()) caller_key = k->text;
    std::string console_key;
    auto peek = console().peek_key();
    if (peek && !peek->alt) console_key = console().take_key()->text;
    std::string key;
    bool from_console = false;
    if (!console_key.empty()) {
      key = console_key;
      from_console = true;
      if (last != Side::kConsole) {
        out_.door_print(text(kTextSysopColour));
        last = Side::kConsole;
      }
    } else if (!caller_key.empty()) {
      key = caller_key;
      if (last != Side::kCaller) {
        out_.door_print(text(kTextCallerColour));
        last = Side::kCaller;
      }
    }
    if (key.size() == 2) continue;  // extended keys (the caller's cursor keys too) are ignored
    if (key == "\r") {
      line.clear();
      out_.door_new_lines(1);
    } else if (key == "\b") {
      if (!line.empty()) {
        line.pop_back();
        out_.door_erase_chars(1);
      }
    } else if (key == "\x1b") {
      if (from_console) break;
    } else {
      line += key;
      if (line.size() >= 80) {
        size_t p = line.rfind(' ');
        if (p != std::string::npos) {
          // Rub out the part of the word already shown and carry it over.
          int pos = static_cast<int>(p) + 1;
          out_.door_erase_chars(79 - pos);
          out_.door_new_lines(1);
          line = line.substr(p + 1);
          out_.door_print(line);
        } else {
          line.clear();
          out_.door_print(key);
        }
      } else {
        out_.door_print(key);
      }
      if (key.empty()) {
        // Nobody typed: sleep until someone does or the clock moves on.
        release_time_slice();
      }
    }
  }
  if (!lost) {
    out_.door_print_line(text(kTextChatEnded));
    give_back_screen(caller_before, view_before);
  }
  setting(kShellOrChatDone) = 1;
  setting(kInChat) = 0;
  resume_clock();
  reset_idle();
}

void Door::give_back_screen(const LocalTerminal& caller_before, const Screen& view_before) {
  // A plain-ASCII caller cannot be drawn on: the chat stays on the screen.
  if (session.graphics_mode == 0) return;
  out_.door_print(repaint_bytes(caller_before, session.graphics_mode));
  // The sysop view's window keeps above the status rows, where the caller's
  // rows 24 and 25 have no place: its own cells come back as they were.
  for (int row = 1; row <= last_door_row_; ++row)
    for (int col = 1; col <= kScreenCols; ++col) screen().at(row, col) = view_before.at(row, col);
  show_console();
}

}  // namespace zarn
