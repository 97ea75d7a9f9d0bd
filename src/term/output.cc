#include "term/output.h"

#include "codec/text_ops.h"

namespace zarn {

const std::string_view kAnsiForeground[8] = {"\x1b[30m", "\x1b[34m", "\x1b[32m", "\x1b[36m",
                                             "\x1b[31m", "\x1b[35m", "\x1b[33m", "\x1b[37m"};
const std::string_view kAnsiBackground[8] = {"\x1b[40m", "\x1b[44m", "\x1b[42m", "\x1b[46m",
                                             "\x1b[41m", "\x1b[45m", "\x1b[43m", "\x1b[47m"};

void DoorOutput::door_print(std::string_view text) {
  // The caller's copy goes out before the local screen is drawn.
  send(text);
  sysop_view_.local_display(text);
  check(0);
  if (after_print_) after_print_();
}

void DoorOutput::send_marked(std::string_view text) {
  caller_screen_.local_display(text, marks_);
  if (!line_) return;
  const std::vector<size_t>& clears = marks_.clears;
  const std::vector<size_t>& feeds = marks_.held_feeds;
  if ((clears.empty() || !home_after_clear_) && feeds.empty()) {
    line_->comm_send_string(text);
    return;
  }
  // Both lists are in order: an ESC[H goes in at a clear's offset, a held
  // line feed's byte is left out.
  marked_.clear();
  size_t from = 0, c = 0, f = 0;
  while (c < clears.size() || f < feeds.size()) {
    if (f == feeds.size() || (c < clears.size() && clears[c] <= feeds[f])) {
      const size_t at = clears[c++];
      if (!home_after_clear_) continue;
      marked_.append(text.substr(from, at - from));
      marked_ += "\x1b[H";
      from = at;
    } else {
      const size_t at = feeds[f++];
      marked_.append(text.substr(from, at - from));
      from = at + 1;
    }
  }
  marked_.append(text.substr(from));
  line_->comm_send_string(marked_);
}

void DoorOutput::door_print_line(std::string_view text) {
  std::string s(text);
  s += bytes::kLineEnd;
  door_print(s);
}

void DoorOutput::door_new_lines(int n) {
  for (int i = 0; i < n; ++i) door_print(bytes::kLineEnd);
}

void DoorOutput::door_clear_screen() {
  if (graphics_mode_ == 1) {
    std::string s(bytes::kAnsiReset);
    s += "\x1b[2J";
    door_print(s);
  } else {
    door_print(bytes::kFormFeed);
  }
  check(0);
  check(1);
}

void DoorOutput::door_set_colour(int fg, int bg) { door_print(colour_sequence(fg, bg)); }

std::string DoorOutput::colour_sequence(int fg, int bg) {
  std::string out;
  uint8_t& attr = sysop_view_.current_attribute;
  if (graphics_mode_ >= 2) {
    uint8_t a = static_cast<uint8_t>((bg * 16 + fg) & 255);
    if (attr != a) {
      out += '\x16';
      out += '\x01';
      out += static_cast<char>(a);
    }
    attr = a;
  } else if (graphics_mode_ == 1) {
    int f = attr % 16;
    bool reset = false;
    if (fg != f) {
      if (f <= 7 && fg >= 8) out += bytes::kAnsiBright;
      if (f >= 8 && fg <= 7) {
        out += bytes::kAnsiReset;
        reset = true;
      }
      out += kAnsiForeground[fg & 7];
    }
    int b = reset ? 0 : attr / 16;
    if (bg != b) out += kAnsiBackground[bg & 7];
    attr = static_cast<uint8_t>(bg * 16 + fg);
  }
  return out;
}

void DoorOutput::door_goto(int row, int col) {
  if (graphics_mode_ >= 2) {
    std::string s = "\x16\x08";
    s += static_cast<char>(row & 255);
    s += static_cast<char>(col & 255);
    door_print(s);
  } else if (graphics_mode_ == 1) {
    door_print("\x1b[" + number_text(row) + ";" + number_text(col) + "H");
  } else {
    // Plain ASCII has no cursor control: line ends and blanks, with the local
    // cursor as the record of where the caller's cursor is.
    int n = row - sysop_view_.cursor_row();
    if (n > 0) door_new_lines(n);
    int k = col - sysop_view_.cursor_col() + 1;
    if (k > 0) door_print(std::string(static_cast<size_t>(k), ' '));
  }
}

void DoorOutput::door_cursor_left(int n) { door_print("\x1b[" + number_text(n) + "D"); }

void DoorOutput::door_cursor_right(int n) { door_print("\x1b[" + number_text(n) + "C"); }

void DoorOutput::door_erase_chars(int n) {
  for (int i = 0; i < n; ++i) door_print(bytes::kEraseUnit);
}

void DoorOutput::door_bell() { door_send_remote(bytes::kBell); }

void DoorOutput::door_send_remote(std::string_view text) { send(text); }

void DoorOutput::door_print_unchecked(std::string_view text) {
  send(text);
  sysop_view_.local_display(text);
}

}  // namespace zarn
