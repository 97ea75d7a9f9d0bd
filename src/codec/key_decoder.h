#pragma once
// Turns the bytes a terminal sends for the sysop's keys into the keys of a
// PC keyboard: plain keys as one code page 437 byte, extended keys as byte 0
// and the PC scan code, Alt keys (which a terminal sends as ESC and the key)
// as the extended form with `alt` set. Pure: bytes and the time they were
// read go in, keys come out, so every split and every delay is testable.
//
// Choices a terminal forces on us:
// - Enter arrives as CR; an LF is taken as Enter too (some terminals and
//   tools send it), and the LF of a CR LF pair is dropped, so one press is
//   one key 13. Backspace (127) is key 8, as on the PC.
// - ESC is both the Escape key and the start of Alt keys and cursor keys.
//   A lone ESC becomes the Escape key once kEscDelayMs passes with nothing
//   after it; ESC followed by a byte read within the delay is one key.
// - Sequences that name no PC key, or keys with Shift/Ctrl/Alt modifiers
//   the door has no use for, are swallowed whole, never handed on as stray
//   bytes. An Alt key without a PC scan code is dropped.
// - Non-ASCII characters (UTF-8, or Latin-1 on other terminals) become
//   their code page 437 byte, or are dropped when the code page lacks them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codec/keys.h"

namespace zarn {

/// PC scan codes of the extended keys a terminal can send, beyond those the
/// door itself names.
namespace scan {
constexpr int kF1 = 59, kHome = 71, kPgUp = 73, kEnd = 79, kPgDn = 81, kIns = 82, kDel = 83;
constexpr int kShiftTab = 15, kCtrlAt = 3;
}  // namespace scan

/// The scan code of the cursor or function key that a CSI or SS3 sequence
/// names by its final letter (A-D the cursor keys, H and F Home and End, P-S
/// F1 to F4), or 0.
int letter_scan(uint8_t final_byte);

/// Decodes terminal input bytes into console keys, keeping partial
/// sequences between calls.
class KeyDecoder {
 public:
  /// How long ESC waits for a following byte before it is the Escape key.
  static constexpr int64_t kEscDelayMs = 50;

  /// `utf8`: the terminal sends UTF-8; otherwise bytes above 127 are
  /// Latin-1.
  explicit KeyDecoder(bool utf8 = true, int64_t esc_delay_ms = kEscDelayMs)
      : utf8_(utf8), esc_delay_ms_(esc_delay_ms) {}

  /// Decodes bytes read at `now_ms`, appending finished keys to `out`.
  void feed(std::string_view bytes, int64_t now_ms, std::vector<ConsoleKey>& out);
  /// Settles a held ESC or sequence whose delay has run out by `now_ms`.
  void expire(int64_t now_ms, std::vector<ConsoleKey>& out);
  /// Milliseconds from `now_ms` until a held ESC settles (0 when overdue),
  /// or -1 when nothing is held that time settles.
  int64_t ms_until_due(int64_t now_ms) const;
  /// Forgets every partial key (after the terminal was handed away).
  void reset();

 private:
  enum class State { kGround, kEsc, kCsi, kCsiLinux, kSs3, kUtf8 };

  void ground(uint8_t b, int64_t now_ms, std::vector<ConsoleKey>& out);
  void after_esc(uint8_t b, int64_t now_ms, std::vector<ConsoleKey>& out);
  void in_sequence(uint8_t b, int64_t now_ms, std::vector<ConsoleKey>& out);
  void in_linux_fkey(uint8_t b, int64_t now_ms, std::vector<ConsoleKey>& out);
  void in_utf8(uint8_t b, int64_t now_ms, std::vector<ConsoleKey>& out);
  void finish_sequence(uint8_t final_byte, std::vector<ConsoleKey>& out);
  void emit(std::vector<ConsoleKey>& out, ConsoleKey key);

  bool utf8_;
  int64_t esc_delay_ms_;
  State state_ = State::kGround;
  int64_t esc_ms_ = 0;         // when the held ESC was read
  std::string params_;         // parameter bytes of a CSI or SS3 sequence
  bool odd_sequence_ = false;  // intermediates or too long: swallow it
  char32_t code_point_ = 0;    // UTF-8 character being gathered
  int utf8_needed_ = 0;        // continuation bytes still to come
  int utf8_length_ = 0;
  bool drop_char_ = false;  // the character came after ESC: no Alt code
  bool after_cr_ = false;   // the last byte was a CR (for CR LF)
};

}  // namespace zarn
