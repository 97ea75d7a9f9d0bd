#pragma once
// For tests only: the screen the console tests draw and the key loop their
// child processes run, shared by the pseudo-terminal and the tmux tests.
#include <poll.h>

#include <chrono>
#include <string>
#include <string_view>

#include "platform/console/console.h"
#include "testing/pty_child.h"

namespace zarn::testing {

/// A key as one word: its byte value, or X (extended) or A (Alt) and the
/// scan code.
inline std::string key_word(const ConsoleKey& k) {
  if (k.text.size() == 2 && k.text[0] == '\0') {
    return (k.alt ? "A" : "X") + std::to_string(static_cast<uint8_t>(k.text[1]));
  }
  return std::to_string(static_cast<uint8_t>(k.text[0]));
}

/// Writes the bytes into the screen from (row, col) on, in one attribute.
inline void put(Screen& s, int row, int col, std::string_view text, uint8_t attr) {
  for (char c : text) s.at(row, col++) = Cell{static_cast<uint8_t>(c), attr};
}

/// The screen most cases draw: a heart, a box corner and a word in colour.
inline Screen sample_screen() {
  Screen s;
  put(s, 1, 1, "\x03", 0x1C);      // bright red heart on blue
  put(s, 2, 1, "\xC9\xCD", 0x07);  // a double box corner and line, grey
  put(s, 3, 1, "Zarn", 0x8A);      // blinking bright green
  s.cursor_row = 3;
  s.cursor_col = 5;
  s.cursor_shown = false;  // so that giving the terminal back must show it
  return s;
}

/// Waits as the door does and reports every key until `q`.
inline void report_keys_until_q(Console& console, int rep) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPtyTimeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{console.wait_fd(), POLLIN, 0};
    int hint = console.pending_key_ms();
    poll(&p, 1, hint >= 0 ? hint : 100);
    while (auto k = console.take_key()) {
      report(rep, key_word(*k));
      if (k->text == "q") return;
    }
  }
}

}  // namespace zarn::testing
