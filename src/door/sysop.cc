// The sysop's keys at the console and the shell; the chat is chat.cc.
#include "door/chat.h"
#include "door/door.h"
#include "term/repaint.h"

namespace zarn {
namespace {

constexpr int32_t kMinuteShift = 1080;  // ticks one Alt-minus or Alt-= moves

}  // namespace

bool Door::call_lost() {
  // Without a line, the console reports the BBS's SIGHUP or SIGTERM (and its
  // own terminal gone); a chat would otherwise wait on for nobody.
  return setting(kCarrierTestOn) == 1 && (line_->comm_carrier_lost() || (comm_type_ == kCommNone && console().lost()));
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
      clock_.reset_idle();
      if (!in_chat()) sysop_chat();
      break;
    case scan::kAltJ:
      dos_shell();
      break;
    case scan::kAltH:
      hang_up();
      outcome_.end = CallEnd::kSysopKeys;
      door_exit();
    case scan::kAltR:
    case scan::kAltX:
      if (setting(kExitKeysOn) == 1) {
        outcome_.end = CallEnd::kSysopKeys;
        door_exit();
      }
      break;
    case scan::kAltMinus:
      if (setting(kTimeKeysOn) == 1 && setting(kClockRunning) != 0) {
        clock_.reset_idle();
        if (clock_.shift(-kMinuteShift)) --sysop_minutes_;
      }
      break;
    case scan::kAltEquals:
      if (setting(kTimeKeysOn) == 1 && setting(kClockRunning) != 0) {
        clock_.reset_idle();
        if (clock_.shift(kMinuteShift)) ++sysop_minutes_;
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
  ScreenWrite& view = screen_write();
  int row = 1, col = 1;
  for (char ch : banner) {
    if (ch == '\r')
      col = 1;
    else if (ch == '\n')
      ++row;
    else if (row <= kScreenRows && col <= kScreenCols)
      view.cell(row, col++) = Cell{static_cast<uint8_t>(ch), 7};
  }
  view.cursor(setting(kShellCursorRow), 1);
  show_console();
  if (platform_.run_shell) platform_.run_shell();
  table_setting(kShellOrChatDone) = 1;
  // The shell drew on the terminal; the door's cells are shown afresh.
  session_check(1);
  session_check(0);
  screen_write().cursor(1, 1);
  out_.door_print_line("\r\n" + text(kTextShellReturn) + "\r\n");
  give_back_screen(caller_before, view_before);
  in_shell_ = false;
}

void Door::sysop_chat() { SysopChat(*this).run(); }

void Door::give_back_screen(const LocalTerminal& caller_before, const Screen& view_before) {
  // A plain-ASCII caller cannot be drawn on: the chat stays on the screen.
  if (session_.graphics_mode == 0) return;
  out_.door_print(repaint_bytes(caller_before, session_.graphics_mode));
  // The sysop view's window keeps above the status rows, where the caller's
  // rows 24 and 25 have no place: its own cells come back as they were.
  ScreenWrite& view = screen_write();
  for (int row = 1; row <= last_door_row_; ++row)
    for (int col = 1; col <= kScreenCols; ++col) view.cell(row, col) = view_before.at(row, col);
  show_console();
}

}  // namespace zarn
