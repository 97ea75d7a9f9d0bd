#include "codec/caller_keys.h"

#include <string>

namespace zarn {
namespace {

constexpr uint8_t kEscape = 0x1B;

/// The four cursor keys alone: Home, End and the function keys are none.
std::optional<ConsoleKey> cursor_key(uint8_t final_byte) {
  static constexpr int kScans[] = {scan::kUp, scan::kDown, scan::kRight, scan::kLeft};
  if (final_byte < 'A' || final_byte > 'D') return std::nullopt;
  return ConsoleKey{std::string{'\0', static_cast<char>(kScans[final_byte - 'A'])}, false};
}

}  // namespace

std::optional<ConsoleKey> CallerKeyDecoder::feed(uint8_t b) {
  switch (state_) {
    case State::kEscape:
      state_ = (b == '[') ? State::kCsi : (b == 'O') ? State::kSs3 : State::kNone;
      parameters_ = false;
      if (state_ != State::kNone) return std::nullopt;
      break;
    case State::kCsi:
      // Parameters and intermediates, then one final byte.
      if (b >= 0x20 && b <= 0x3F) {
        parameters_ = true;
        return std::nullopt;
      }
      state_ = State::kNone;
      if (b >= 0x40 && b <= 0x7E) return parameters_ ? std::nullopt : cursor_key(b);
      break;
    case State::kSs3:
      state_ = State::kNone;
      if (b >= 0x40 && b <= 0x7E) return cursor_key(b);
      break;
    case State::kNone:
      break;
  }
  // A byte that ends no sequence is a key of its own; an ESC also starts one.
  if (b == kEscape) state_ = State::kEscape;
  return ConsoleKey{std::string(1, static_cast<char>(b)), false};
}

}  // namespace zarn
