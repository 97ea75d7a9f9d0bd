// The terminal key decoder: a byte-at-a-time state machine. ESC opens the
// three kinds of multi-byte key (Alt keys, CSI "ESC [" and SS3 "ESC O"
// sequences); UTF-8 lead bytes open a character.
#include "codec/key_decoder.h"

#include "codec/cp437.h"

namespace zarn {
namespace {

constexpr uint8_t kEsc = 27;
constexpr int kMaxParams = 16;

ConsoleKey plain(uint8_t b) { return ConsoleKey{std::string(1, static_cast<char>(b)), false}; }
ConsoleKey extended(int scan_code, bool alt = false) {
  return ConsoleKey{std::string{'\0', static_cast<char>(scan_code)}, alt};
}

// The scan code a PC keyboard gives for Alt held with this key, or 0.
int alt_scan(uint8_t b) {
  static constexpr uint8_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                           49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  uint8_t lower = b | 0x20;
  if (lower >= 'a' && lower <= 'z') return kLetters[lower - 'a'];
  if (b >= '1' && b <= '9') return 120 + (b - '1');
  switch (b) {
    case '0':
      return 129;
    case '-':
      return scan::kAltMinus;
    case '=':
      return scan::kAltEquals;
    case '[':
      return 26;
    case ']':
      return 27;
    case ';':
      return 39;
    case '\'':
      return 40;
    case '`':
      return 41;
    case '\\':
      return 43;
    case ',':
      return 51;
    case '.':
      return 52;
    case '/':
      return 53;
    case 13:
      return 28;  // Alt-Enter
    case 8:
    case 127:
      return 14;  // Alt-Backspace
    case 9:
      return 165;  // Alt-Tab
    default:
      return 0;
  }
}

// The scan code of a "CSI n ~" key, or 0.
int tilde_scan(int n) {
  switch (n) {
    case 1:
    case 7:
      return scan::kHome;
    case 2:
      return scan::kIns;
    case 3:
      return scan::kDel;
    case 4:
    case 8:
      return scan::kEnd;
    case 5:
      return scan::kPgUp;
    case 6:
      return scan::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return scan::kF1 + (n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return scan::kF1 + 5 + (n - 17);
    default:
      return 0;
  }
}

// Splits "n;m" into at most two numbers; -1 stands for an empty field.
// False for anything else (sub-parameters, more fields).
bool parse_params(const std::string& params, int& first, int& second) {
  first = second = -1;
  int* field = &first;
  int fields = 1;
  for (char c : params) {
    if (c == ';') {
      if (++fields > 2) return false;
      field = &second;
    } else if (c >= '0' && c <= '9') {
      *field = (*field < 0 ? 0 : *field) * 10 + (c - '0');
      if (*field > 9999) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int letter_scan(uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return scan::kUp;
    case 'B':
      return scan::kDown;
    case 'C':
      return scan::kRight;
    case 'D':
      return scan::kLeft;
    case 'H':
      return scan::kHome;
    case 'F':
      return scan::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return scan::kF1 + (final_byte - 'P');
    default:
      return 0;
  }
}

void KeyDecoder::emit(std::vector<ConsoleKey>& out, ConsoleKey key) { out.push_back(std::move(key)); }

void KeyDecoder::feed(std::string_view bytes, int64_t now_ms, std::vector<ConsoleKey>& out) {
  expire(now_ms, out);
  for (char c : bytes) {
    uint8_t b = static_cast<uint8_t>(c);
    bool lf_of_cr_lf = b == 10 && after_cr_ && state_ == State::kGround;
    after_cr_ = false;
    if (lf_of_cr_lf) continue;
    switch (state_) {
      case State::kGround:
        ground(b, now_ms, out);
        break;
      case State::kEsc:
        after_esc(b, now_ms, out);
        break;
      case State::kCsi:
      case State::kSs3:
        in_sequence(b, now_ms, out);
        break;
      case State::kCsiLinux:
        in_linux_fkey(b, now_ms, out);
        break;
      case State::kUtf8:
        in_utf8(b, now_ms, out);
        break;
    }
  }
}

void KeyDecoder::ground(uint8_t b, int64_t now_ms, std::vector<ConsoleKey>& out) {
  if (b == kEsc) {
    state_ = State::kEsc;
    esc_ms_ = now_ms;
  } else if (b == 13) {
    emit(out, plain(13));
    after_cr_ = true;
  } else if (b == 10) {
    emit(out, plain(13));
  } else if (b == 127) {
    emit(out, plain(8));
  } else if (b == 0) {
    emit(out, extended(scan::kCtrlAt));  // a lone byte 0 would read as half a key
  } else if (b < 0x80) {
    emit(out, plain(b));
  } else if (!utf8_) {
    if (auto mapped = unicode_to_cp437(b)) emit(out, plain(*mapped));
  } else {
    drop_char_ = false;
    if (b >= 0xC2 && b <= 0xDF) {
      code_point_ = b & 0x1F;
      utf8_needed_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      code_point_ = b & 0x0F;
      utf8_needed_ = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
      code_point_ = b & 0x07;
      utf8_needed_ = 3;
    } else {
      return;  // not a lead byte
    }
    utf8_length_ = utf8_needed_ + 1;
    state_ = State::kUtf8;
  }
}

void KeyDecoder::after_esc(uint8_t b, int64_t now_ms, std::vector<ConsoleKey>& out) {
  state_ = State::kGround;
  if (b == '[' || b == 'O') {
    state_ = b == '[' ? State::kCsi : State::kSs3;
    params_.clear();
    odd_sequence_ = false;
  } else if (b == kEsc) {
    emit(out, plain(kEsc));  // the first of two Escape presses
    state_ = State::kEsc;
    esc_ms_ = now_ms;
  } else if (b >= 0x80) {
    if (utf8_) {
      ground(b, now_ms, out);
      drop_char_ = true;  // Alt with a non-ASCII character has no PC code
    }
  } else if (int code = alt_scan(b)) {
    emit(out, extended(code, true));
  }
}

void KeyDecoder::in_sequence(uint8_t b, int64_t now_ms, std::vector<ConsoleKey>& out) {
  if (state_ == State::kCsi && b == '[' && params_.empty() && !odd_sequence_) {
    state_ = State::kCsiLinux;  // the linux console's F1-F5: ESC [ [ A..E
  } else if (b >= 0x30 && b <= 0x3F) {
    if (params_.size() < kMaxParams) {
      params_ += static_cast<char>(b);
    } else {
      odd_sequence_ = true;
    }
  } else if (b >= 0x20 && b <= 0x2F) {
    odd_sequence_ = true;
  } else if (b >= 0x40 && b <= 0x7E) {
    finish_sequence(b, out);
    state_ = State::kGround;
  } else if (b == kEsc) {
    state_ = State::kEsc;  // a broken sequence; the new ESC starts afresh
    esc_ms_ = now_ms;
  } else {
    state_ = State::kGround;  // a control byte cuts the sequence short
    ground(b, now_ms, out);
  }
}

void KeyDecoder::in_linux_fkey(uint8_t b, int64_t now_ms, std::vector<ConsoleKey>& out) {
  state_ = State::kGround;
  if (b >= 'A' && b <= 'E') {
    emit(out, extended(scan::kF1 + (b - 'A')));
  } else if (b < 0x20 || b >= 0x7F) {
    ground(b, now_ms, out);
  }
}

void KeyDecoder::finish_sequence(uint8_t final_byte, std::vector<ConsoleKey>& out) {
  int first = -1, second = -1;
  if (odd_sequence_ || !parse_params(params_, first, second)) return;
  // A modifier other than 1 means Shift, Ctrl or Alt with the key: the PC
  // gives those other codes, which the door does not use.
  if (second > 1) return;
  int code = 0;
  if (final_byte == '~') {
    if (state_ == State::kCsi) code = tilde_scan(first);
  } else if (final_byte == 'Z') {
    if (state_ == State::kCsi && params_.empty()) code = scan::kShiftTab;
  } else if (first <= 1) {
    code = letter_scan(final_byte);
  }
  if (code) emit(out, extended(code));
}

void KeyDecoder::in_utf8(uint8_t b, int64_t now_ms, std::vector<ConsoleKey>& out) {
  if ((b & 0xC0) != 0x80) {
    state_ = State::kGround;  // a cut-off character is dropped
    ground(b, now_ms, out);
    return;
  }
  code_point_ = (code_point_ << 6) | (b & 0x3F);
  if (--utf8_needed_ > 0) return;
  state_ = State::kGround;
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  bool valid = code_point_ >= kMinimum[utf8_length_] && code_point_ <= 0x10FFFF &&
               !(code_point_ >= 0xD800 && code_point_ <= 0xDFFF);
  if (!valid || drop_char_) return;
  if (auto mapped = unicode_to_cp437(code_point_)) emit(out, plain(*mapped));
}

void KeyDecoder::expire(int64_t now_ms, std::vector<ConsoleKey>& out) {
  if (ms_until_due(now_ms) != 0) return;
  bool bare = params_.empty() && !odd_sequence_;
  switch (state_) {
    case State::kEsc:
      emit(out, plain(kEsc));
      break;
    case State::kCsi:
      if (bare) emit(out, extended(26, true));  // ESC [ alone was Alt-[
      break;
    case State::kSs3:
      if (bare) emit(out, extended(24, true));  // ESC O alone was Alt-O
      break;
    default:
      break;
  }
  state_ = State::kGround;
}

int64_t KeyDecoder::ms_until_due(int64_t now_ms) const {
  if (state_ == State::kGround || state_ == State::kUtf8) return -1;
  int64_t left = esc_ms_ + esc_delay_ms_ - now_ms;
  return left > 0 ? left : 0;
}

void KeyDecoder::reset() {
  state_ = State::kGround;
  params_.clear();
  odd_sequence_ = false;
  utf8_needed_ = 0;
  drop_char_ = false;
  after_cr_ = false;
}

}  // namespace zarn
