#pragma once
// The sysop's console on the controlling terminal. The caller's line may be
// the door's standard input and output, so the console opens the terminal
// device itself and never touches descriptors 0 and 1.
//
// Keys: the terminal's bytes go through KeyDecoder (curses' own key reading
// is off). A lone ESC is held for KeyDecoder::kEscDelayMs before it counts as
// the Escape key; pending_key_ms() tells the door's wait how long that is, as
// the terminal stays silent meanwhile. Alt keys are told apart by the bytes
// that arrive together, so a door that reads the console late may take an
// ESC and the next key typed within that time for one Alt key. While the
// terminal is too small for the door's screen and the console shows a
// notice instead, keys are held back (F10 still counts).
#include <array>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "codec/key_decoder.h"
#include "platform/console/console.h"
#include "platform/lines/tty_modes.h"

struct screen;  // curses' SCREEN
struct termios;

namespace zarn {

/// The console on a terminal device, drawn with curses: code page 437
/// glyphs (as Unicode on a UTF-8 terminal, ASCII stand-ins otherwise), the
/// PC's 16 colours and blink, and the PC keys decoded from terminal input.
class CursesConsole : public Console {
 public:
  /// Takes over the terminal at `tty_path`; nullptr when it cannot be opened
  /// or TERM names no terminal that can place the cursor.
  static std::unique_ptr<CursesConsole> open(const char* tty_path);
  ~CursesConsole() override;
  CursesConsole(const CursesConsole&) = delete;
  CursesConsole& operator=(const CursesConsole&) = delete;

  bool available() const override { return active_; }
  std::optional<ConsoleKey> peek_key() override;
  std::optional<ConsoleKey> take_key() override;
  bool take_f10() override;
  void show(const Screen& screen) override;
  /// With 27 rows or more: the caller's whole screen and the status rows
  /// below it; otherwise as show(screen).
  void show_view(const Screen& screen, const Screen& caller) override;
  int wait_fd() const override;
  bool lost() const override;
  /// Leaves curses (the terminal back in its own modes, the normal screen
  /// in view) and writes the console's text above its cursor there, so the
  /// shell starts below the lines the door showed for it.
  void suspend() override;
  void resume() override;
  int pending_key_ms() const override;
  void restore() override;

 private:
  enum class Colours { kNone, k8, k16 };

  CursesConsole();
  void read_input();
  void paint(bool force_refresh);
  void draw_cell(int index, const Cell& cell);
  void write_text_above_cursor();
  static void on_fatal_signal();
  static void on_exit();

  int out_fd_ = -1;  // blocking, for curses' output and the modes
  int in_fd_ = -1;   // non-blocking, for the keys
  FILE* out_file_ = nullptr;
  FILE* in_file_ = nullptr;
  ::screen* screen_ = nullptr;
  std::unique_ptr<termios> found_modes_;  // the modes the door found
  std::string restore_text_;              // leaves curses' modes, for a fatal signal
  bool utf8_ = false;
  Colours colours_ = Colours::kNone;
  bool active_ = false;
  bool suspended_ = false;
  bool lost_ = false;
  KeyDecoder decoder_;
  std::deque<ConsoleKey> keys_;
  Screen wanted_;                                   // the screen last given to show()
  Screen caller_;                                   // the caller's whole screen, for a tall terminal
  bool has_caller_ = false;                         // show_view() gave one
  bool tall_drawn_ = false;                         // the terminal shows the tall layout
  std::array<Cell, 2 * kScreenCols> drawn_tail_{};  // the status rows below it
  Screen drawn_;                                    // what the terminal shows
  bool drawn_valid_ = false;
  bool notice_shown_ = false;
  int cursor_visibility_ = -1;
  int cursor_row_ = 0, cursor_col_ = 0;
};

/// Takes the character type (LC_CTYPE alone) from the sysop's locale and
/// tells whether it is UTF-8; a locale that is not leaves LC_CTYPE at "C".
bool locale_is_utf8();

/// The console the door runs with: the controlling terminal, or a
/// NullConsole when none is `wanted` (--no-console, DOOR_CONSOLE=none), when
/// the process has no controlling terminal, or when that terminal is the
/// same device as the caller's line (`line_devices`, from line_devices() of
/// the line opener).
std::unique_ptr<Console> open_console(const std::vector<DeviceId>& line_devices = {}, bool wanted = true);

}  // namespace zarn
