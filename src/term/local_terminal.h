#pragma once
// The local terminal emulator: every byte sent to the caller is fed here too,
// so the console shows what the caller sees. Pure: bytes in, cells and
// cursor out, no I/O.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codec/screen.h"

namespace zarn {

/// One whole row of the screen.
using ScreenRow = std::array<Cell, kScreenCols>;

/// Where, in the bytes of one marking local_display, a terminal needs the
/// door to send something else.
struct DisplayMarks {
  /// The offset just past every ESC[2J (the clear of the whole window, which
  /// homes the cursor here): where a terminal that clears without homing
  /// needs an ESC[H.
  std::vector<size_t> clears;
  /// The offset of every line feed held on the window's bottom row (see
  /// hold_line_feeds): where a screen that must not scroll gets nothing.
  std::vector<size_t> held_feeds;
};

class LocalTerminal {
 public:
  LocalTerminal();

  /// Attribute 7, parser states reset, the window rows 1..last_door_row.
  void local_terminal_init(int last_door_row);
  /// Feeds every byte through emulate_byte, then puts the hardware cursor of
  /// the screen at the emulator's cursor.
  void local_display(std::string_view text);
  /// The same, and `marks` gets (afresh) the clears and held line feeds of
  /// `text`.
  void local_display(std::string_view text, DisplayMarks& marks);
  /// On: a line feed on the window's bottom row does nothing (a caller's
  /// screen the door keeps from scrolling on a line end); wrapping past the
  /// right edge still scrolls.
  void hold_line_feeds(bool on) { hold_feeds_ = on; }
  /// One step of the byte-at-a-time state machine.
  void emulate_byte(uint8_t b);

  /// The window that text, wrapping and scrolling keep to (1-based,
  /// inclusive); impossible bounds give the whole screen. Homes the cursor.
  void set_local_window(int left, int top, int right, int bottom);
  /// Blanks the window in current_attribute and homes the cursor.
  void local_clear_window();
  /// The window up one line, the new bottom line blank; the cursor stays.
  void local_scroll_up();
  /// direction 1 scrolls down, anything else up; lines 0 blanks the area.
  /// The rectangle is cut to the window, so the status rows stay as they are.
  void local_scroll_area(int direction, int top, int left, int bottom, int right, int lines,
                         uint8_t attribute);
  /// Puts a column and a row inside the window.
  void clamp_to_window(int& column, int& row) const;

  /// The emulator's cursor, 1-based, always inside the window.
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }
  /// The attribute both screens show now; the colour operation compares
  /// against it and sets it.
  uint8_t current_attribute = 7;
  /// When false the AVATAR introducers (22, 25) are ignored.
  bool avatar_interpret = true;
  /// A monochrome display ignores ANSI colour selections.
  bool mono_display = false;
  /// The bottom row of the window (last_door_row).
  int window_bottom() const { return bottom_; }

  /// The cells in the order shown.
  Screen& screen() {
    unring();
    return screen_;
  }
  const Screen& screen() const {
    unring();
    return screen_;
  }
  /// Lets the window's rows stay turned (see at) from one local_display to
  /// the next, for a screen that is fed far more often than it is looked
  /// at; screen() puts them in order when asked. A Screen& from screen()
  /// then holds only until the next local_display, so nobody may keep one.
  void keep_rows_turned() { keep_turned_ = true; }

  /// Keeps every row that text running off the bottom pushes off the top
  /// of a whole-screen window, oldest first (null: they are gone, as on a
  /// screen). A page drawn from a text taller than the screen needs them.
  void keep_scrolled_off(std::vector<ScreenRow>* rows) { scrolled_off_ = rows; }

 private:
  enum class Escape : uint8_t { kNormal, kAfterEsc, kSequence };
  /// The byte loop of both local_display forms.
  template <bool kMark>
  void display(std::string_view text, DisplayMarks* marks);
  enum class Music : uint8_t { kOff, kIntroducer, kText };
  /// AVATAR state values besides n > 0 (collecting until the buffer holds n).
  static constexpr int kAvatarOff = 0;
  static constexpr int kAvatarCommandNext = -1;
  /// Internal AVATAR commands that follow the ones on the line.
  static constexpr int kRepeatChar = 26, kPatternBytes = 27, kPatternCount = 28;
  /// One top-level repeat-pattern command may cost at most this many bytes of
  /// nested expansion and replay together; a handful of nested patterns
  /// would otherwise ask for more output than memory holds.
  static constexpr int kReplayLimit = 64 * 1024;
  /// A pending pattern being replayed; nested replays stack on top, so a
  /// replay that completes another repeat command never recurses.
  struct ReplayFrame {
    std::string bytes;
    int count_left = 0;
    size_t pos = 0;
  };

  /// A cell of the window by its row as shown. Inside one local_display a
  /// full-width window scrolls by turning a ring of its rows (ring_ rows
  /// on) instead of moving them all, and the rows are put back in order at
  /// its end; everywhere else ring_ is 0 and this is screen_.at.
  Cell& at(int row, int col) { return screen_.at(ring_row(row), col); }
  int ring_row(int row) const {
    if (ring_ == 0 || row < top_ || row > bottom_) return row;
    int k = row - top_ + ring_;
    if (k > bottom_ - top_) k -= bottom_ - top_ + 1;
    return top_ + k;
  }
  /// The window's rows back in the order shown.
  void unring() const;

  /// State 0: the control codes of the line, or a glyph.
  void plain_byte(uint8_t b);
  /// Draws b at the cursor and advances, shifting the row in insert mode.
  void print_byte(uint8_t b, bool shift);
  /// Draws a run of glyphs up to the window right; returns how many it took.
  size_t draw_run(const uint8_t* p, size_t n);
  /// The cursor steps past the window right: start of the next row.
  void wrap_line();
  /// Down a row; past the bottom the window scrolls up instead.
  void line_feed();
  /// A line feed byte: line_feed, unless it is held on the bottom row.
  void line_feed_byte();
  /// Blanks from the cursor to the window right in current_attribute.
  void clear_to_end_of_line();
  /// Brings the cursor back inside the window.
  void clamp_cursor();

  /// A byte after ESC "[": digits and ";" collect, a final byte acts.
  void ansi_step(uint8_t b);
  /// Keeps the pending number in the next slot, if a digit came.
  void store_parameter();
  /// The parameter in slot i as a count: 0 means 1.
  int count_parameter(int i) const;
  /// One ANSI colour parameter applied to current_attribute.
  void select_graphic_rendition(int v);
  /// ANSI music, swallowed up to its end byte.
  void music_step(uint8_t b);

  // AVATAR commands (avatar.cc).
  /// A byte while an AVATAR command is pending: the command or an argument.
  void avatar_step(uint8_t b);
  /// The byte after 22: acts at once or starts collecting arguments.
  void avatar_command(uint8_t b);
  /// The last argument has come: the command acts.
  void avatar_complete();
  /// Pulls the rest of the row left over the cursor cell.
  void delete_character();
  /// The cursor cell to lines below and columns right := (ch, attribute).
  void fill_area(uint8_t attribute, uint8_t ch, int lines, int columns);
  /// ch drawn count times, never shifted by insert mode.
  void repeat_char(uint8_t ch, int count);
  /// The pattern run count times through emulate_byte, within the limit.
  void replay_pattern(std::string pattern, int count);
  /// Nested repeat-pattern commands written out, charged to the budget;
  /// false when the budget ran out (the whole command is then dropped).
  bool expand_pattern(std::string& pattern);
  /// Feeds the stacked frames until they are done or the allowance is spent.
  void run_replays();

  mutable Screen screen_;
  int col_ = 1, row_ = 1;
  int left_ = 1, top_ = 1, right_ = kScreenCols, bottom_ = kScreenRows;
  int saved_col_ = 1, saved_row_ = 1;
  Escape escape_ = Escape::kNormal;
  Music music_ = Music::kOff;
  bool insert_mode_ = false;
  /// Set by ESC[2J (the one parameter 2), taken by the marking display.
  bool cleared_ = false;
  bool hold_feeds_ = false;
  /// Set by a line feed held on the bottom row, taken by the marking display.
  bool feed_held_ = false;
  /// True inside local_display, where scrolls may turn the ring.
  bool in_display_ = false;
  bool keep_turned_ = false;
  mutable int ring_ = 0;

  // ANSI parameters: slots 0-9 hold numbers, the pending one stops at 1989.
  int params_[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  int param_count_ = 0;
  int pending_ = 0;
  bool digit_seen_ = false;

  int avatar_state_ = kAvatarOff;
  int avatar_command_ = 0;
  std::string avatar_buffer_;
  std::string avatar_pattern_;

  std::vector<ScreenRow>* scrolled_off_ = nullptr;
  std::vector<ReplayFrame> replay_frames_;
  int replay_budget_ = 0;
  bool replaying_ = false;
};

}  // namespace zarn
