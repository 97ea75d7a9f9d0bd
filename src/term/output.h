#pragma once
// The output primitives: every byte shown to the caller goes through here,
// to the line first and then, byte for byte the same, to the two views of the
// caller's stream. Colour, cursor positioning and clearing follow the
// caller's graphics mode.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line.h"
#include "term/local_terminal.h"

namespace zarn {

namespace bytes {
inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr std::string_view kEraseUnit = "\b \b";
inline constexpr std::string_view kFormFeed = "\f";
inline constexpr std::string_view kBell = "\a";
inline constexpr std::string_view kAnsiReset = "\x1b[0m";
inline constexpr std::string_view kAnsiBright = "\x1b[1m";
}  // namespace bytes

/// ANSI foreground and background sequences indexed by PC colour number 0-7.
extern const std::string_view kAnsiForeground[8];
extern const std::string_view kAnsiBackground[8];

/// The door's output operations on one line and the two views of what goes
/// out on it, each fed every byte once:
///  - the caller's screen: exactly the bytes the caller got, on an emulator
///    whose window is all 25 rows, as the caller's terminal has;
///  - the sysop's view: the same bytes in the window above the status rows,
///    plus what only the sysop sees (local_display); the status area writes
///    its rows straight into this view's cells.
class DoorOutput {
 public:
  DoorOutput() {
    // The caller's screen is fed every byte and looked at seldom (a wait,
    // a chat): its scrolls turn a ring of rows.
    caller_screen_.keep_rows_turned();
    init_views(kScreenRows - 2);
  }

  /// Both views afresh: attribute 7, parsers reset, the sysop's window rows
  /// 1..last_door_row, the caller's all 25 (or the rows set below).
  void init_views(int last_door_row) {
    sysop_view_.local_terminal_init(last_door_row);
    caller_screen_.local_terminal_init(caller_rows_);
  }
  void set_line(Line* line) {
    line_ = line;
    home_after_clear_ = line != nullptr && line->clear_leaves_cursor();
  }
  /// The caller's terminal reported fewer than 25 rows: its screen is that
  /// many rows, and a line end on the last of them goes out without its
  /// line feed, so the screen never scrolls on one. 25 and up: every byte
  /// as it is.
  void set_caller_rows(int rows) {
    caller_rows_ = rows >= 1 && rows < kScreenRows ? rows : kScreenRows;
    caller_screen_.local_terminal_init(caller_rows_);
    hold_line_ends(true);
  }
  /// Off: a short screen scrolls on a line end like any terminal, for text
  /// that runs on past its last row (the sysop's chat, whose end gives the
  /// screen back whole); on again afterwards.
  void hold_line_ends(bool on) { caller_screen_.hold_line_feeds(on && caller_rows_ < kScreenRows); }
  /// 0 plain ASCII, 1 ANSI, 2 and up AVATAR; read afresh by every operation.
  void set_graphics_mode(int mode) { graphics_mode_ = mode; }
  int graphics_mode() const { return graphics_mode_; }
  /// The session check the door layer runs after output: mode 0 the clock
  /// field and time limit, mode 1 also redraws the status area.
  void set_session_check(std::function<void(int)> check) { session_check_ = std::move(check); }
  /// Runs after every door_print, past the session check: the game's event
  /// traps use it as their safe point.
  void set_after_print(std::function<void()> hook) { after_print_ = std::move(hook); }

  void door_print(std::string_view text);
  void door_print_line(std::string_view text);
  void door_new_lines(int n);
  void door_clear_screen();
  void door_set_colour(int fg, int bg);
  std::string colour_sequence(int fg, int bg);
  void door_goto(int row, int col);
  void door_cursor_left(int n);
  void door_cursor_right(int n);
  void door_erase_chars(int n);
  void door_bell();
  void door_send_remote(std::string_view text);
  void door_print_unchecked(std::string_view text);
  /// Text for the sysop's view only (no line, no check).
  void local_display(std::string_view text) { sysop_view_.local_display(text); }

  /// The sysop's view: what the console shows, status rows included.
  LocalTerminal& sysop_view() { return sysop_view_; }
  const LocalTerminal& sysop_view() const { return sysop_view_; }
  /// The caller's whole screen, all 25 rows, as the caller's terminal shows
  /// it: what the end of a chat gives back and a tall console shows.
  LocalTerminal& caller_screen() { return caller_screen_; }
  const LocalTerminal& caller_screen() const { return caller_screen_; }

 private:
  /// The caller's copy goes out (and onto the caller's screen) first.
  void send(std::string_view text) {
    if (!home_after_clear_ && caller_rows_ == kScreenRows) {
      caller_screen_.local_display(text);
      if (line_) line_->comm_send_string(text);
      return;
    }
    send_marked(text);
  }
  /// The same for a terminal that clears without homing, or a screen of
  /// fewer rows: the caller's screen, which parses the stream anyway, marks
  /// the clears (an ESC[H goes out after each) and the line feeds it holds
  /// on its last row (they go out as nothing).
  void send_marked(std::string_view text);
  void check(int mode) {
    if (session_check_) session_check_(mode);
  }

  LocalTerminal sysop_view_;
  LocalTerminal caller_screen_;
  Line* line_ = nullptr;
  bool home_after_clear_ = false;
  int caller_rows_ = kScreenRows;
  DisplayMarks marks_;  // reused by send_marked
  std::string marked_;  // reused by send_marked
  int graphics_mode_ = 1;
  std::function<void(int)> session_check_;
  std::function<void()> after_print_;
};

}  // namespace zarn
