#include "door/chat.h"

#include "door/door.h"

namespace zarn {

void SysopChat::run() {
  Door& d = door_;
  DoorOutput& out = d.out_;
  // The screens as they stand, to be given back when the chat ends.
  const LocalTerminal caller_before = out.caller_screen();
  const Screen view_before = d.screen();
  // The chat's lines run on past a short screen's last row: they scroll it,
  // and the screen comes back whole at the end.
  out.hold_line_ends(false);
  d.pause_clock();
  d.table_setting(kInChat) = 1;
  out.door_print_line(d.text(kTextChatEntered));
  out.local_display(d.text(kTextChatEscHint));
  out.door_print_line(d.text(kTextChatHello));
  d.flush_input();
  bool lost = false;
  for (;;) {
    lost = d.call_lost();
    if (lost) break;
    d.sysop_keys();
    // Both sides are read each pass; a console key goes first, and the
    // caller's key of the same pass is dropped.
    std::string caller_key;
    if (auto k = d.read_caller_key()) caller_key = k->text;
    std::string console_key;
    auto peek = d.console().peek_key();
    if (peek && !peek->alt) console_key = d.console().take_key()->text;
    bool goes_on = true;
    if (!console_key.empty()) {
      goes_on = take(console_key, Side::kConsole);
    } else if (!caller_key.empty()) {
      goes_on = take(caller_key, Side::kCaller);
    } else {
      // Nobody typed: the empty print runs the session check and the
      // game's events, then the chat sleeps until someone types or the
      // clock moves on.
      out.door_print("");
      d.release_time_slice();
    }
    if (!goes_on) break;
  }
  if (!lost) out.door_print_line(d.text(kTextChatEnded));
  out.hold_line_ends(true);
  if (!lost) d.give_back_screen(caller_before, view_before);
  d.table_setting(kShellOrChatDone) = 1;
  d.table_setting(kInChat) = 0;
  d.resume_clock();
  d.clock_.reset_idle();
}

bool SysopChat::take(const std::string& key, Side side) {
  DoorOutput& out = door_.out_;
  if (last_ != side) {
    out.door_print(door_.text(side == Side::kConsole ? kTextSysopColour : kTextCallerColour));
    last_ = side;
  }
  if (key.size() == 2) return true;  // extended keys (the caller's cursor keys too) are ignored
  if (key == "\r") {
    line_.clear();
    out.door_new_lines(1);
  } else if (key == "\b") {
    if (!line_.empty()) {
      line_.pop_back();
      out.door_erase_chars(1);
    }
  } else if (key == "\x1b") {
    // Only the console's ESC ends a chat.
    if (side == Side::kConsole) return false;
  } else {
    type(key);
  }
  return true;
}

void SysopChat::type(const std::string& key) {
  DoorOutput& out = door_.out_;
  line_ += key;
  if (line_.size() < 80) {
    out.door_print(key);
    return;
  }
  size_t p = line_.rfind(' ');
  if (p == std::string::npos) {
    line_.clear();
    out.door_print(key);
    return;
  }
  // Rub out the part of the word already shown and carry it over.
  int pos = static_cast<int>(p) + 1;
  out.door_erase_chars(79 - pos);
  out.door_new_lines(1);
  line_ = line_.substr(p + 1);
  out.door_print(line_);
}

}  // namespace zarn
