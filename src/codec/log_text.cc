#include "codec/log_text.h"

#include <cstdint>

#include "codec/charset.h"
#include "codec/cp437.h"

namespace zarn {

std::string cp437_log_text(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F) {
      out += '?';
    } else if (b < 0x80) {
      out += c;
    } else {
      out += cp437_utf8(b);
    }
  }
  return out;
}

std::string log_text(std::string_view text) {
  if (!valid_utf8(text)) return cp437_log_text(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x20 || b == 0x7F) {
      out += '?';
    } else if (b == 0xC2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) <= 0x9F) {
      // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F in UTF-8.
      out += '?';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace zarn
