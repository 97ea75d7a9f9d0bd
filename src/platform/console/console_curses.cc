// The curses console. Curses only draws here: the keys are read from the
// terminal as raw bytes and decoded by KeyDecoder, and the terminal is opened
// twice, a blocking descriptor for curses' output (a non-blocking one could
// drop part of a large redraw) and a non-blocking one for reading keys.
#define NCURSES_WIDECHAR 1
#include "platform/console/console_curses.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "codec/cp437.h"
#include "platform/console/console_text.h"
#include "platform/process/clock_real.h"
#include "platform/process/signals.h"
#include "platform/unique_fd.h"

namespace zarn {
namespace {

constexpr char kTooSmall[] = "Please make this terminal at least 80 x 25.";
// A PC keyboard buffer holds 15 keys; this only keeps a key-repeat flood
// from growing without end while the door is busy.
constexpr size_t kMaxQueuedKeys = 256;
// PC colour numbers (blue is 1, red 4) in curses' order (red is 1, blue 4).
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

CursesConsole* g_active = nullptr;  // the console the fatal-signal hook restores

// A terminfo string capability, or "" when the terminal has none.
std::string capability(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

void write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

bool locale_is_utf8() {
  const char* ctype = std::setlocale(LC_CTYPE, "");
  bool utf8 = ctype != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (!utf8) std::setlocale(LC_CTYPE, "C");
  return utf8;
}

CursesConsole::CursesConsole() = default;

std::unique_ptr<CursesConsole> CursesConsole::open(const char* tty_path) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return nullptr;
  UniqueFd out_fd(::open(tty_path, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!out_fd) return nullptr;
  auto modes = std::make_unique<termios>();
  if (!isatty(out_fd.get()) || tcgetattr(out_fd.get(), modes.get()) != 0) return nullptr;
  UniqueFd in_fd(::open(tty_path, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!in_fd) return nullptr;
  // From here the console owns both: its streams close them when it goes.
  std::unique_ptr<CursesConsole> c(new CursesConsole());
  c->out_fd_ = out_fd.release();
  c->in_fd_ = in_fd.release();
  c->out_file_ = fdopen(c->out_fd_, "w");
  c->in_file_ = fdopen(c->in_fd_, "r");
  c->found_modes_ = std::move(modes);
  if (c->out_file_ == nullptr || c->in_file_ == nullptr) return nullptr;  // the destructor closes

  // Only the character type follows the sysop's locale: number formats and
  // case rules of the door's code page 437 texts stay those of "C".
  c->utf8_ = locale_is_utf8();
  c->decoder_ = KeyDecoder(c->utf8_);

  // The size comes from the terminal itself, not from LINES and COLUMNS,
  // which may describe the caller's screen.
  use_env(TRUE);
  use_tioctl(TRUE);
  c->screen_ = newterm(term, c->out_file_, c->in_file_);
  if (c->screen_ == nullptr) return nullptr;
  set_term(c->screen_);
  c->active_ = true;
  if (capability("cup").empty()) return nullptr;  // cannot place cells: restored by the destructor

  raw();  // Ctrl-C, Ctrl-Z and Ctrl-S are keys, as on the PC keyboard
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  typeahead(-1);  // a redraw is never cut short because a key is waiting
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  if (has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
      c->colours_ = Colours::k16;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      c->colours_ = Colours::k8;
    }
  }
  if (c->colours_ != Colours::kNone) {
    // A cell's pair number is bg * n + fg, which makes pair 0 black on
    // black; so it is, and the blank screen is the PC's black whatever the
    // terminal's own colours are.
    assume_default_colors(COLOR_BLACK, COLOR_BLACK);
    int fgs = c->colours_ == Colours::k16 ? 16 : 8;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < fgs; ++fg) {
        if (bg == 0 && fg == 0) continue;
        short fore = static_cast<short>(kPcToCurses[fg & 7] + (fg & 8));
        init_pair(static_cast<short>(bg * fgs + fg), fore, kPcToCurses[bg]);
      }
    }
  }
  c->restore_text_ = capability("sgr0") + capability("cnorm");
  std::string leave_alternate = capability("rmcup");
  c->restore_text_ += leave_alternate.empty() ? "\r\n" : leave_alternate;
  werase(stdscr);

  g_active = c.get();
  set_fatal_signal_hook(&CursesConsole::on_fatal_signal);
  static bool exit_hook_set = false;
  if (!exit_hook_set) exit_hook_set = std::atexit(&CursesConsole::on_exit) == 0;
  return c;
}

CursesConsole::~CursesConsole() {
  restore();
  if (out_file_ != nullptr) {
    std::fclose(out_file_);
  } else if (out_fd_ >= 0) {
    ::close(out_fd_);
  }
  if (in_file_ != nullptr) {
    std::fclose(in_file_);
  } else if (in_fd_ >= 0) {
    ::close(in_fd_);
  }
}

void CursesConsole::restore() {
  if (g_active == this) g_active = nullptr;
  if (screen_ == nullptr) return;
  set_term(screen_);
  if (active_ && !suspended_) {
    curs_set(1);
    endwin();
  }
  delscreen(screen_);
  screen_ = nullptr;
  active_ = false;
  suspended_ = false;
  keys_.clear();
}

void CursesConsole::on_fatal_signal() {
  // Only calls that are safe in a signal handler: the saved modes go back
  // and the precomputed text leaves the alternate screen.
  CursesConsole* c = g_active;
  if (c == nullptr || !c->active_ || c->suspended_) return;
  ssize_t ignored = ::write(c->out_fd_, c->restore_text_.data(), c->restore_text_.size());
  (void)ignored;
  tcsetattr(c->out_fd_, TCSANOW, c->found_modes_.get());
}

void CursesConsole::on_exit() {
  if (g_active != nullptr) g_active->restore();
}

void CursesConsole::read_input() {
  if (!active_ || suspended_) return;
  std::vector<ConsoleKey> keys;
  char buf[256];
  // Bounded, so a terminal that never stops sending cannot hold the door.
  for (int reads = 0; !lost_ && reads < 64; ++reads) {
    ssize_t n = ::read(in_fd_, buf, sizeof buf);
    if (n > 0) {
      decoder_.feed(std::string_view(buf, static_cast<size_t>(n)), monotonic_ms(), keys);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      lost_ = true;  // EIO: the terminal was closed
    } else if (n == 0) {
      // End of file is a hang-up; with VMIN 0 it may only mean no input.
      pollfd p{in_fd_, POLLIN, 0};
      lost_ = poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    break;
  }
  decoder_.expire(monotonic_ms(), keys);
  for (ConsoleKey& k : keys) {
    if (keys_.size() < kMaxQueuedKeys) keys_.push_back(std::move(k));
  }
}

std::optional<ConsoleKey> CursesConsole::peek_key() {
  read_input();
  if (keys_.empty() || notice_shown_) return std::nullopt;
  return keys_.front();
}

std::optional<ConsoleKey> CursesConsole::take_key() {
  read_input();
  // While the too-small notice stands the sysop cannot see what a key would
  // do: the keys wait in the queue until the screen is back (F10 alone is
  // taken, through take_f10).
  if (keys_.empty() || notice_shown_) return std::nullopt;
  ConsoleKey k = std::move(keys_.front());
  keys_.pop_front();
  return k;
}

bool CursesConsole::take_f10() {
  read_input();
  return take_f10_from(keys_);
}

int CursesConsole::wait_fd() const {
  // A hung-up terminal is always readable: waiting on it would spin.
  return active_ && !suspended_ && !lost_ ? in_fd_ : -1;
}

int CursesConsole::pending_key_ms() const {
  if (!active_ || suspended_) return -1;
  return static_cast<int>(decoder_.ms_until_due(monotonic_ms()));
}

void CursesConsole::show(const Screen& screen) {
  has_caller_ = false;
  wanted_ = screen;
  if (!active_ || suspended_ || lost_) return;
  paint(false);
}

void CursesConsole::show_view(const Screen& screen, const Screen& caller) {
  has_caller_ = true;
  wanted_ = screen;
  caller_ = caller;
  if (!active_ || suspended_ || lost_) return;
  paint(false);
}

void CursesConsole::paint(bool force_refresh) {
  set_term(screen_);
  winsize ws{};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_row != LINES || ws.ws_col != COLS)) {
    resize_term(ws.ws_row, ws.ws_col);
    werase(stdscr);
    // A terminal may move or reflow its lines when it is resized (tmux
    // brings back scrolled-off lines on the normal screen): what curses
    // thinks is shown is no longer so, and only a clear and a full redraw
    // leave no stale or shifted rows.
    clearok(curscr, TRUE);
    drawn_valid_ = false;
    notice_shown_ = false;
  }
  if (LINES < kScreenRows || COLS < kScreenCols) {
    if (!notice_shown_ || force_refresh) {
      werase(stdscr);
      // Grey on black: pair 0 is black on black.
      wattrset(stdscr, colours_ == Colours::kNone ? A_NORMAL : COLOR_PAIR(7));
      mvwaddnstr(stdscr, 0, 0, kTooSmall, COLS);
      wattrset(stdscr, A_NORMAL);
      wrefresh(stdscr);
      notice_shown_ = true;
    }
    drawn_valid_ = false;
    return;
  }
  if (notice_shown_) {
    werase(stdscr);
    notice_shown_ = false;
  }
  // A terminal with two rows to spare shows the caller's whole screen, the
  // status rows below it; the door's own screen keeps the caller's last two
  // rows under the status rows.
  bool tall = has_caller_ && LINES >= kScreenRows + 2;
  if (tall != tall_drawn_) {
    werase(stdscr);
    drawn_valid_ = false;
    tall_drawn_ = tall;
  }
  const Screen& top = tall ? caller_ : wanted_;
  bool changed = force_refresh || !drawn_valid_;
  for (int i = 0; i < kScreenRows * kScreenCols; ++i) {
    if (!drawn_valid_ || top.cells[i] != drawn_.cells[i]) {
      draw_cell(i, top.cells[i]);
      changed = true;
    }
  }
  if (tall) {
    for (int i = 0; i < 2 * kScreenCols; ++i) {
      const Cell& cell = wanted_.cells[(kScreenRows - 2) * kScreenCols + i];
      if (!drawn_valid_ || cell != drawn_tail_[i]) {
        draw_cell(kScreenRows * kScreenCols + i, cell);
        drawn_tail_[i] = cell;
        changed = true;
      }
    }
  }
  drawn_ = top;
  drawn_valid_ = true;
  int visibility = top.cursor_shown ? 1 : 0;
  if (visibility != cursor_visibility_) {
    curs_set(visibility);
    cursor_visibility_ = visibility;
  }
  int row = std::clamp(top.cursor_row, 1, kScreenRows) - 1;
  int col = std::clamp(top.cursor_col, 1, kScreenCols) - 1;
  if (row != cursor_row_ || col != cursor_col_) changed = true;
  cursor_row_ = row;
  cursor_col_ = col;
  if (!changed) return;
  wmove(stdscr, row, col);
  wrefresh(stdscr);
}

void CursesConsole::draw_cell(int index, const Cell& cell) {
  int row = index / kScreenCols, col = index % kScreenCols;
  int fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 0x07;
  attr_t attrs = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
  short pair = 0;
  switch (colours_) {
    case Colours::k16:
      pair = static_cast<short>(bg * 16 + fg);
      break;
    case Colours::k8:
      pair = static_cast<short>(bg * 8 + (fg & 7));
      if (fg & 8) attrs |= A_BOLD;
      break;
    case Colours::kNone:
      if (fg & 8) attrs |= A_BOLD;
      if (bg != 0) attrs |= A_REVERSE;
      break;
  }
  wchar_t glyph = static_cast<wchar_t>(cp437_to_unicode(cell.ch));
  if (utf8_ && wcwidth(glyph) == 1) {
    wchar_t text[2] = {glyph, L'\0'};
    cchar_t cc;
    setcchar(&cc, text, attrs, pair, nullptr);
    mvwadd_wch(stdscr, row, col, &cc);
  } else {
    chtype ch = static_cast<unsigned char>(cp437_ascii(cell.ch));
    mvwaddch(stdscr, row, col, ch | attrs | static_cast<chtype>(COLOR_PAIR(pair)));
  }
}

void CursesConsole::suspend() {
  if (!active_ || suspended_) return;
  set_term(screen_);
  def_prog_mode();
  endwin();
  suspended_ = true;
  if (!lost_) write_text_above_cursor();
}

void CursesConsole::write_text_above_cursor() {
  std::string text;
  bool any = false;
  int rows = std::clamp(wanted_.cursor_row, 1, kScreenRows) - 1;
  for (int row = 1; row <= rows; ++row) {
    std::string line;
    size_t kept = 0;
    for (int col = 1; col <= kScreenCols; ++col) {
      uint8_t ch = wanted_.at(row, col).ch;
      line += utf8_ ? cp437_utf8(ch) : std::string(1, cp437_ascii(ch));
      if (ch != 0 && ch != ' ' && ch != 0xFF) kept = line.size();
    }
    line.resize(kept);
    any = any || kept > 0;
    text += line + "\r\n";
  }
  if (any) write_all(out_fd_, text);
}

void CursesConsole::resume() {
  if (!active_ || !suspended_) return;
  suspended_ = false;
  decoder_.reset();  // what was typed into the shell was the shell's
  set_term(screen_);
  clearok(curscr, TRUE);
  drawn_valid_ = false;
  cursor_visibility_ = -1;
  paint(true);
}

// With no line nothing else would see the BBS's SIGHUP or SIGTERM, and a
// call at the console must end on them as a caller's call does.
bool CursesConsole::lost() const { return lost_ || hangup_signalled(); }

std::unique_ptr<Console> open_console(const std::vector<DeviceId>& line_devices, bool wanted) {
  // The caller's line on the terminal the door was started from: no
  // console, or the sysop's screen would be drawn on the caller's.
  UniqueFd probe(open_sysop_terminal(line_devices, O_RDONLY | O_NONBLOCK, wanted));
  if (!probe) return std::make_unique<NullConsole>();
  probe.reset();
  if (auto console = CursesConsole::open("/dev/tty")) return console;
  return std::make_unique<NullConsole>();
}

}  // namespace zarn
