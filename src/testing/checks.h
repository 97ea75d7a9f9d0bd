#pragma once
// Small checks many tests share: what a caller reads of the door's bytes,
// how often and in what order texts occur, and which run-time error an
// action raised.
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/run_error.h"

namespace zarn::testing {

/// The caller's bytes without the ANSI sequences: the text they read.
inline std::string without_escapes(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      i += 2;
      while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E)) ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

/// How often `needle` occurs in `hay`.
inline int occurrences(std::string_view hay, std::string_view needle) {
  int n = 0;
  for (size_t p = hay.find(needle); p != std::string_view::npos; p = hay.find(needle, p + needle.size())) ++n;
  return n;
}

/// True when the needles occur in `hay` in this order.
inline bool in_order(std::string_view hay, std::initializer_list<std::string_view> needles) {
  size_t at = 0;
  for (std::string_view n : needles) {
    size_t p = hay.find(n, at);
    if (p == std::string_view::npos) return false;
    at = p + n.size();
  }
  return true;
}

/// True when the bytes are whole UTF-8 characters, each the length its lead
/// byte says: a byte below 80 alone, or a lead byte of C2-DF, E0-EF or F0-F4
/// followed by one, two or three bytes of 80-BF.
inline bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto lead = static_cast<unsigned char>(s[i]);
    const size_t length = lead < 0x80                    ? 1
                          : lead >= 0xC2 && lead <= 0xDF ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (length == 0 || i + length > s.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

/// The number of the RunError the action threw, or 0 when it threw none.
inline int error_of(auto&& action) {
  try {
    action();
  } catch (const RunError& e) {
    return e.number;
  }
  return 0;
}

}  // namespace zarn::testing
