// The AVATAR/0+ commands of the local terminal: every byte that arrives
// while an AVATAR command is pending comes here.
#include <algorithm>
#include <cstring>

#include "term/local_terminal.h"

namespace zarn {

namespace {

/// Byte 22 followed by byte 25 starts a repeat-pattern command.
constexpr uint8_t kAvatarLead = 22, kRepeatPattern = 25;

/// The AVATAR commands: the byte after the lead byte 22.
enum AvatarCommand : uint8_t {
  kSetAttribute = 1,  ///< the attribute byte follows
  kBlinkOn = 2,
  kCursorUp = 3,
  kCursorDown = 4,  ///< never scrolls
  kCursorLeft = 5,
  kCursorRight = 6,
  kClearToLineEnd = 7,
  kLocate = 8,  ///< row and column follow
  kInsertModeOn = 9,
  kScrollAreaUp = 10,    ///< lines, top, left, bottom, right follow
  kScrollAreaDown = 11,  ///< the same five bytes
  kClearArea = 12,       ///< attribute, lines, columns follow
  kFillArea = 13,        ///< attribute, character, lines, columns follow
  kDeleteCharacter = 14,
};

}  // namespace

void LocalTerminal::avatar_step(uint8_t b) {
  if (avatar_state_ == kAvatarCommandNext) {
    avatar_state_ = kAvatarOff;
    avatar_command(b);
    return;
  }
  // Argument bytes are data whatever their value: an attribute of 27 is
  // light cyan on blue, not an ESC.
  avatar_buffer_.push_back(static_cast<char>(b));
  if (static_cast<int>(avatar_buffer_.size()) < avatar_state_) return;
  avatar_state_ = kAvatarOff;
  avatar_complete();
}

void LocalTerminal::avatar_command(uint8_t b) {
  auto collect = [&](int bytes) {
    avatar_state_ = bytes;
    avatar_command_ = b;
    avatar_buffer_.clear();
  };
  switch (b) {
    case kSetAttribute:
      collect(1);
      insert_mode_ = false;
      return;
    case kBlinkOn:
      attribute_ |= 128;
      break;
    case kCursorUp:
      row_ = std::max(row_ - 1, top_);
      break;
    case kCursorDown:
      row_ = std::min(row_ + 1, bottom_);
      break;
    case kCursorLeft:
      col_ = std::max(col_ - 1, left_);
      break;
    case kCursorRight:
      col_ = std::min(col_ + 1, right_);
      break;
    case kClearToLineEnd:
      clear_to_end_of_line();
      break;
    case kLocate:
      collect(2);
      insert_mode_ = false;
      return;
    case kInsertModeOn:
      insert_mode_ = true;
      escape_ = Escape::kNormal;
      return;
    case kScrollAreaUp:
    case kScrollAreaDown:
      collect(5);
      insert_mode_ = false;
      return;
    case kClearArea:
      collect(3);
      insert_mode_ = false;
      return;
    case kFillArea:
      collect(4);
      insert_mode_ = false;
      return;
    case kDeleteCharacter:
      delete_character();
      break;
    case kRepeatPattern:  // the pattern length follows; insert mode stays
      collect(1);
      return;
    default:
      escape_ = Escape::kNormal;
      plain_byte(b);
      return;
  }
  escape_ = Escape::kNormal;
  insert_mode_ = false;
}

void LocalTerminal::avatar_complete() {
  // Bytes are numbered from 1 in arrival order.
  auto arg = [&](int i) { return static_cast<uint8_t>(avatar_buffer_[i - 1]); };
  switch (avatar_command_) {
    case kRepeatChar:
      escape_ = Escape::kNormal;
      repeat_char(arg(1), arg(2));
      return;
    case kSetAttribute:
      // Also on a monochrome display: the attribute byte is what it is.
      attribute_ = arg(1);
      break;
    case kLocate: {
      int column = arg(2), row = arg(1);
      clamp_to_window(column, row);
      col_ = column;
      row_ = row;
      break;
    }
    case kScrollAreaUp:
    case kScrollAreaDown: {
      int left = arg(3), top = arg(2), right = arg(5), bottom = arg(4);
      clamp_to_window(left, top);
      clamp_to_window(right, bottom);
      local_scroll_area(avatar_command_ == kScrollAreaDown ? 1 : 0, top, left, bottom, right, arg(1), attribute_);
      break;
    }
    case kClearArea: {
      int end_col = col_ + arg(3), end_row = row_ + arg(2);
      clamp_to_window(end_col, end_row);
      local_scroll_area(0, row_, col_, end_row, end_col, 0, arg(1));
      break;
    }
    case kFillArea:
      fill_area(arg(1), arg(2), arg(3), arg(4));
      break;
    case kRepeatPattern: {
      const int length = arg(1);
      avatar_buffer_.clear();
      // A length of 0 ends the command but leaves the escape state inside a
      // sequence, so the next byte is read as ANSI.
      if (length == 0) return;
      avatar_command_ = kPatternBytes;
      avatar_state_ = length;
      return;
    }
    case kPatternBytes:
      avatar_pattern_ = avatar_buffer_;
      avatar_buffer_.clear();
      avatar_command_ = kPatternCount;
      avatar_state_ = 1;
      return;
    case kPatternCount: {
      escape_ = Escape::kNormal;
      // Taken before the replay, which may leave a new pattern pending.
      std::string pattern = std::move(avatar_pattern_);
      avatar_pattern_.clear();
      replay_pattern(std::move(pattern), arg(1));
      return;
    }
  }
  escape_ = Escape::kNormal;
}

void LocalTerminal::delete_character() {
  Cell* cell = &at(row_, col_);
  std::memmove(cell, cell + 1, sizeof(Cell) * (right_ - col_));
  at(row_, right_) = Cell{' ', attribute_};
}

void LocalTerminal::fill_area(uint8_t attribute, uint8_t ch, int lines, int columns) {
  int end_col = col_ + columns, end_row = row_ + lines;
  clamp_to_window(end_col, end_row);
  for (int r = row_; r <= end_row; ++r) {
    std::fill(&at(r, col_), &at(r, end_col) + 1, Cell{ch, attribute});
  }
}

void LocalTerminal::repeat_char(uint8_t ch, int count) {
  for (int i = 0; i < count; ++i) print_byte(ch, false);
}

void LocalTerminal::replay_pattern(std::string pattern, int count) {
  // A command from the line gets a fresh allowance; one completed by the
  // bytes of a replay shares the allowance of the replay it came from.
  if (!replaying_) replay_budget_ = kReplayLimit;
  if (!expand_pattern(pattern)) {
    // Asked for more than the allowance: the rest of the command is dropped.
    replay_frames_.clear();
    replay_budget_ = 0;
    return;
  }
  if (count == 0 || pattern.empty()) return;
  replay_frames_.push_back(ReplayFrame{std::move(pattern), count, 0});
  if (!replaying_) run_replays();
}

bool LocalTerminal::expand_pattern(std::string& pattern) {
  // The scan's next byte is at the back, so a replacement goes in front of
  // the rest in time proportional to its own length.
  std::string todo(pattern.rbegin(), pattern.rend());
  std::string out;
  while (!todo.empty()) {
    const size_t k = todo.size();
    if (k >= 3 && static_cast<uint8_t>(todo[k - 1]) == kAvatarLead &&
        static_cast<uint8_t>(todo[k - 2]) == kRepeatPattern) {
      const size_t n = static_cast<uint8_t>(todo[k - 3]);
      // 22, 25, n, n pattern bytes, count; a length of 0 is an empty
      // pattern, written out as nothing with its count. A command cut short
      // by the end of the pattern stays as it is.
      if (k >= n + 4) {
        const int copies = static_cast<uint8_t>(todo[k - 4 - n]);
        const int cost = static_cast<int>(n) * copies;
        if (cost > replay_budget_) return false;
        replay_budget_ -= cost;
        // The nested pattern reversed, as todo holds it.
        const std::string piece(todo.begin() + (k - 3 - n), todo.begin() + (k - 3));
        todo.resize(k - 4 - n);
        for (int i = 0; i < copies; ++i) todo += piece;
        continue;
      }
    }
    out.push_back(todo.back());
    todo.pop_back();
  }
  pattern = std::move(out);
  return true;
}

void LocalTerminal::run_replays() {
  replaying_ = true;
  while (!replay_frames_.empty()) {
    ReplayFrame& frame = replay_frames_.back();
    if (frame.pos == frame.bytes.size()) {
      frame.pos = 0;
      if (--frame.count_left == 0) replay_frames_.pop_back();
      continue;
    }
    if (replay_budget_ == 0) {
      replay_frames_.clear();
      break;
    }
    const auto b = static_cast<uint8_t>(frame.bytes[frame.pos++]);
    --replay_budget_;
    // May complete another repeat command, which stacks a frame on top
    // (frame is not used after this).
    emulate_byte(b);
  }
  replaying_ = false;
}

}  // namespace zarn
