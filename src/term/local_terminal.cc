#include "term/local_terminal.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zarn {

namespace {

/// ANSI colour index 0-7 to PC colour number: ANSI counts red before blue.
constexpr uint8_t kColourMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
/// Only this many numbers of one sequence are kept; later ones are dropped.
constexpr int kMaxParameters = 10;
/// A pending number this big takes no more digits, so 1989 is the largest
/// value and no parameter arithmetic can overflow.
constexpr int kNumberLimit = 199;

constexpr uint8_t kBackspace = 8, kTab = 9, kLineFeed = 10, kFormFeed = 12, kReturn = 13;
constexpr uint8_t kEndOfMusic = 14, kAvatarLead = 22, kRepeatLead = 25, kEscape = 27;
/// The form feed leaves the window cyan on black, as the caller's terminal does.
constexpr uint8_t kFormFeedAttribute = 3;

/// The bytes that state 0 draws; the rest are acted on (22 and 25 are never
/// drawn, they start an AVATAR command or vanish).
constexpr std::array<bool, 256> make_glyph_table() {
  std::array<bool, 256> glyph{};
  for (auto& g : glyph) g = true;
  for (uint8_t b : {kBackspace, kTab, kLineFeed, kFormFeed, kReturn, kAvatarLead, kRepeatLead,
                    kEscape}) {
    glyph[b] = false;
  }
  return glyph;
}
constexpr std::array<bool, 256> kGlyph = make_glyph_table();

}  // namespace

LocalTerminal::LocalTerminal() { avatar_buffer_.reserve(255); }

void LocalTerminal::local_terminal_init(int last_door_row) {
  current_attribute = 7;
  escape_ = Escape::kNormal;
  music_ = Music::kOff;
  insert_mode_ = false;
  avatar_state_ = kAvatarOff;
  avatar_command_ = 0;
  avatar_buffer_.clear();
  avatar_pattern_.clear();
  replay_frames_.clear();
  std::fill(std::begin(params_), std::end(params_), 1);
  param_count_ = 0;
  pending_ = 0;
  digit_seen_ = false;
  set_local_window(1, 1, kScreenCols, last_door_row);
}

void LocalTerminal::local_display(std::string_view text) {
  in_display_ = true;
  display<false>(text, nullptr);
  in_display_ = false;
  if (!keep_turned_) unring();
}

void LocalTerminal::local_display(std::string_view text, DisplayMarks& marks) {
  cleared_ = false;
  feed_held_ = false;
  marks.clears.clear();
  marks.held_feeds.clear();
  in_display_ = true;
  display<true>(text, &marks);
  in_display_ = false;
  if (!keep_turned_) unring();
}

void LocalTerminal::unring() const {
  if (ring_ == 0) return;
  // Three block moves: the rows that wrapped round to the front go aside,
  // the others up, and those back below them.
  Cell* first = &screen_.at(top_, 1);
  const size_t turned = static_cast<size_t>(ring_) * kScreenCols;
  const size_t total = static_cast<size_t>(bottom_ - top_ + 1) * kScreenCols;
  unsigned char aside[kScreenRows * kScreenCols * sizeof(Cell)];  // raw: nothing to fill first
  std::memcpy(aside, first, turned * sizeof(Cell));
  std::memmove(first, first + turned, (total - turned) * sizeof(Cell));
  std::memcpy(first + (total - turned), aside, turned * sizeof(Cell));
  ring_ = 0;
}

template <bool kMark>
void LocalTerminal::display(std::string_view text, DisplayMarks* marks) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t b = p[i];
    if (escape_ == Escape::kNormal) {
      // Most output is plain text: draw a run of glyphs in one go; line
      // ends are the next most common bytes.
      if (kGlyph[b] && !insert_mode_) {
        i += draw_run(p + i, n - i);
        continue;
      }
      if (b == kReturn) {
        col_ = left_;
        ++i;
        continue;
      }
      if (b == kLineFeed) {
        line_feed_byte();
        if constexpr (kMark) {
          if (feed_held_) {
            marks->held_feeds.push_back(i);
            feed_held_ = false;
          }
        }
        ++i;
        continue;
      }
    } else if (escape_ == Escape::kSequence && b >= '0' && b <= '9' && music_ == Music::kOff &&
               avatar_state_ == kAvatarOff && pending_ < kNumberLimit) {
      // The digits of an ANSI parameter, as ansi_step takes them.
      pending_ = pending_ * 10 + (b - '0');
      digit_seen_ = true;
      ++i;
      continue;
    }
    emulate_byte(b);
    ++i;
    if constexpr (kMark) {
      if (cleared_) {
        marks->clears.push_back(i);
        cleared_ = false;
      }
      if (feed_held_) {
        marks->held_feeds.push_back(i - 1);
        feed_held_ = false;
      }
    }
  }
  screen_.cursor_row = row_;
  screen_.cursor_col = col_;
}

void LocalTerminal::emulate_byte(uint8_t b) {
  switch (escape_) {
    case Escape::kNormal:
      plain_byte(b);
      return;
    case Escape::kAfterEsc:
      if (b == '[') {
        escape_ = Escape::kSequence;
        pending_ = 0;
        param_count_ = 0;
        digit_seen_ = false;
        std::fill(std::begin(params_), std::end(params_), 1);
      } else {
        // The ESC is dropped, the byte after it acts on its own.
        escape_ = Escape::kNormal;
        plain_byte(b);
      }
      return;
    case Escape::kSequence:
      if (music_ != Music::kOff) {
        music_step(b);
      } else if (avatar_state_ != kAvatarOff) {
        avatar_step(b);
      } else {
        ansi_step(b);
      }
      return;
  }
}

void LocalTerminal::plain_byte(uint8_t b) {
  switch (b) {
    case kAvatarLead:
      if (avatar_interpret) {
        avatar_state_ = kAvatarCommandNext;
        avatar_buffer_.clear();
        escape_ = Escape::kSequence;
      }
      return;
    case kRepeatLead:
      if (avatar_interpret) {
        avatar_state_ = 2;
        avatar_buffer_.clear();
        avatar_command_ = kRepeatChar;
        escape_ = Escape::kSequence;
      }
      return;
    case kFormFeed:
      current_attribute = kFormFeedAttribute;
      local_clear_window();
      return;
    case kEscape:
      escape_ = Escape::kAfterEsc;
      avatar_state_ = kAvatarOff;
      return;
    case kReturn:
      col_ = left_;
      return;
    case kLineFeed:
      line_feed_byte();
      return;
    case kBackspace:
      if (col_ > left_) {
        --col_;
        at(row_, col_) = Cell{' ', current_attribute};
      }
      return;
    case kTab:
      col_ = std::min(col_ / 8 * 8 + 8, right_);
      return;
    default:
      print_byte(b, insert_mode_);
      return;
  }
}

void LocalTerminal::print_byte(uint8_t b, bool shift) {
  if (shift && col_ < right_) {
    Cell* cell = &at(row_, col_);
    std::memmove(cell + 1, cell, sizeof(Cell) * (right_ - col_));
  }
  at(row_, col_) = Cell{b, current_attribute};
  if (++col_ > right_) wrap_line();
}

size_t LocalTerminal::draw_run(const uint8_t* p, size_t n) {
  const size_t limit = std::min(static_cast<size_t>(right_ - col_ + 1), n);
  Cell* cell = &at(row_, col_);
  const uint8_t attribute = current_attribute;
  // Find the run first, then fill its cells in a loop without branches,
  // which the compiler turns into wide stores.
  size_t k = 0;
  while (k < limit && kGlyph[p[k]]) ++k;
  for (size_t i = 0; i < k; ++i) cell[i] = Cell{p[i], attribute};
  col_ += static_cast<int>(k);
  if (col_ > right_) wrap_line();
  return k;
}

void LocalTerminal::wrap_line() {
  col_ = left_;
  line_feed();
}

void LocalTerminal::line_feed() {
  if (++row_ > bottom_) {
    row_ = bottom_;
    if (scrolled_off_ && top_ == 1 && left_ == 1 && right_ == kScreenCols) {
      ScreenRow& kept = scrolled_off_->emplace_back();
      std::copy_n(&at(1, 1), kScreenCols, kept.begin());  // the ring's top row
    }
    local_scroll_up();
  }
}

void LocalTerminal::line_feed_byte() {
  if (hold_feeds_ && row_ == bottom_) {
    feed_held_ = true;
    return;
  }
  line_feed();
}

void LocalTerminal::clear_to_end_of_line() {
  std::fill(&at(row_, col_), &at(row_, right_) + 1, Cell{' ', current_attribute});
}

void LocalTerminal::clamp_cursor() { clamp_to_window(col_, row_); }

void LocalTerminal::set_local_window(int left, int top, int right, int bottom) {
  unring();
  left_ = 1;
  top_ = 1;
  right_ = kScreenCols;
  bottom_ = kScreenRows;
  // A left or top below 1 would put the window off the screen, so such
  // bounds fall back to the whole screen like any other impossible window.
  if (left >= 1 && top >= 1 && left <= right && top <= bottom && right <= kScreenCols &&
      bottom <= kScreenRows) {
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
  }
  col_ = saved_col_ = left_;
  row_ = saved_row_ = top_;
}

void LocalTerminal::local_clear_window() {
  local_scroll_area(0, top_, left_, bottom_, right_, 0, current_attribute);
  col_ = left_;
  row_ = top_;
}

void LocalTerminal::local_scroll_up() {
  const int height = bottom_ - top_ + 1;
  if ((in_display_ || keep_turned_) && left_ == 1 && right_ == kScreenCols && height > 1) {
    // The top row turns into the new bottom row, blank: nothing moves.
    std::fill_n(&at(top_, 1), kScreenCols, Cell{' ', current_attribute});
    if (++ring_ == height) ring_ = 0;
    return;
  }
  local_scroll_area(0, top_, left_, bottom_, right_, 1, current_attribute);
}

void LocalTerminal::local_scroll_area(int direction, int top, int left, int bottom, int right,
                                      int lines, uint8_t attribute) {
  unring();
  // Whatever the caller asks, only the window is touched: the rows below it
  // belong to the status area.
  top = std::max(top, top_);
  left = std::max(left, left_);
  bottom = std::min(bottom, bottom_);
  right = std::min(right, right_);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  const int width = right - left + 1;
  const Cell blank{' ', attribute};
  auto blank_rows = [&](int first, int last) {
    for (int r = first; r <= last; ++r) std::fill_n(&at(r, left), width, blank);
  };
  if (lines <= 0 || lines >= height) {
    blank_rows(top, bottom);
    return;
  }
  const int kept = height - lines;
  if (direction == 1) {
    for (int r = bottom; r > bottom - kept; --r) {
      std::memmove(&at(r, left), &at(r - lines, left), sizeof(Cell) * width);
    }
    blank_rows(top, top + lines - 1);
  } else if (width == kScreenCols) {
    // Whole rows are contiguous: one move for the common scroll.
    std::memmove(&at(top, 1), &at(top + lines, 1),
                 sizeof(Cell) * kScreenCols * kept);
    blank_rows(bottom - lines + 1, bottom);
  } else {
    for (int r = top; r < top + kept; ++r) {
      std::memmove(&at(r, left), &at(r + lines, left), sizeof(Cell) * width);
    }
    blank_rows(bottom - lines + 1, bottom);
  }
}

void LocalTerminal::clamp_to_window(int& column, int& row) const {
  column = std::clamp(column, left_, right_);
  row = std::clamp(row, top_, bottom_);
}

void LocalTerminal::ansi_step(uint8_t b) {
  if (b >= '0' && b <= '9') {
    if (pending_ < kNumberLimit) {
      pending_ = pending_ * 10 + (b - '0');
      digit_seen_ = true;
    } else {
      escape_ = Escape::kNormal;
      plain_byte(b);
    }
    return;
  }
  switch (b) {
    case ';':
      store_parameter();
      return;
    case 'H':
    case 'f':
      store_parameter();
      row_ = std::min(count_parameter(0) + top_ - 1, bottom_);
      col_ = std::min(count_parameter(1) + left_ - 1, right_);
      break;
    case 'A':
      store_parameter();
      row_ = std::max(row_ - count_parameter(0), top_);
      break;
    case 'B':
      store_parameter();
      row_ = std::min(row_ + count_parameter(0), bottom_);
      break;
    case 'C':
      store_parameter();
      col_ = std::min(col_ + count_parameter(0), right_);
      break;
    case 'D':
      store_parameter();
      col_ = std::max(col_ - count_parameter(0), left_);
      break;
    case 's':
      saved_col_ = col_;
      saved_row_ = row_;
      break;
    case 'u':
      col_ = saved_col_;
      row_ = saved_row_;
      clamp_cursor();
      break;
    case 'J':
      cleared_ = param_count_ == 0 && digit_seen_ && pending_ == 2;
      local_clear_window();
      break;
    case 'K':
      clear_to_end_of_line();
      break;
    case 'm':
      store_parameter();
      if (param_count_ == 0) {
        params_[0] = 0;
        param_count_ = 1;
      }
      for (int i = 0; i < param_count_; ++i) select_graphic_rendition(params_[i]);
      break;
    case 'n':
      // A status request: the local screen has no one to answer.
      break;
    case 'M':
      // ANSI music; its parameters mean nothing here.
      music_ = Music::kIntroducer;
      return;
    default:
      // Not ours: the sequence is abandoned and the byte acts on its own, so
      // an ESC here starts a new sequence.
      escape_ = Escape::kNormal;
      plain_byte(b);
      return;
  }
  escape_ = Escape::kNormal;
}

void LocalTerminal::store_parameter() {
  if (param_count_ < kMaxParameters && digit_seen_) {
    params_[param_count_++] = pending_;
    pending_ = 0;
    digit_seen_ = false;
  }
}

int LocalTerminal::count_parameter(int i) const { return params_[i] == 0 ? 1 : params_[i]; }

void LocalTerminal::select_graphic_rendition(int v) {
  const uint8_t a = current_attribute;
  if (v == 0) {
    current_attribute = 7;
  } else if (v == 1) {
    current_attribute = a | 8;
  } else if (v == 5) {
    current_attribute = a | 128;
  } else if (v == 7) {
    // The colours swap; bright and blink stay where they are.
    current_attribute = (a & 136) | ((a & 7) << 4) | ((a & 112) >> 4);
  } else if (v >= 30 && v <= 37 && !mono_display) {
    current_attribute = (a & 248) | kColourMap[v - 30];
  } else if (v >= 40 && v <= 47 && !mono_display) {
    current_attribute = (a & 143) | (kColourMap[v - 40] << 4);
  }
}

void LocalTerminal::music_step(uint8_t b) {
  if (music_ == Music::kIntroducer) {
    if (b == 'F') {
      music_ = Music::kText;
      return;
    }
    music_ = Music::kOff;
    escape_ = Escape::kNormal;
    plain_byte(b);
    return;
  }
  // The music is never played, so its text is not kept either: a tune that
  // never ends costs nothing.
  if (b == kEndOfMusic) {
    music_ = Music::kOff;
    escape_ = Escape::kNormal;
  } else if (b == kEscape) {
    music_ = Music::kOff;
    escape_ = Escape::kNormal;
    plain_byte(b);
  }
}

}  // namespace zarn
