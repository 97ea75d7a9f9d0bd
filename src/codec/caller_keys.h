#pragma once
// The caller's keys: bytes from the line, one at a time, to the door's key
// type. Pure: bytes in, keys out, with the state of a sequence carried
// between bytes, so a cursor key split across reads comes out the same.
#include <cstdint>
#include <optional>

#include "codec/keys.h"

namespace zarn {

/// A caller's cursor key arrives as ESC, "[" (or "O") and a final letter.
/// Taken one by one, "[" and the letter would count as typed keys (a left
/// arrow, "D", would end a card game, and the chat would show "[A"): the
/// bytes after the ESC are swallowed whole, and a plain cursor key (ESC [ A
/// to D, ESC O A to D) comes out as the console's does, byte 0 and the scan
/// code. The ESC itself is a key (the Escape key) as it always was; any
/// other sequence, or one with parameters, gives nothing.
class CallerKeyDecoder {
 public:
  /// The key this byte completes, or nothing.
  std::optional<ConsoleKey> feed(uint8_t b);
  /// Forgets a sequence in progress (the input was purged).
  void reset() { state_ = State::kNone; }

 private:
  enum class State : uint8_t { kNone, kEscape, kCsi, kSs3 };

  State state_ = State::kNone;
  bool parameters_ = false;
};

}  // namespace zarn
