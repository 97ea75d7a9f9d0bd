/*
 * Builds new strings for text in columns; a negative count or width becomes zero before the
 * conversion to size_t, where it would wrap.
 */
#include "codec/text_layout.h"

#include <algorithm>

namespace zarn {

std::string esc(std::string_view sequence) { return '\x1b' + std::string(sequence); }

std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), c); }

std::string fit(std::string_view text, int width) {
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  std::string out(text.substr(0, w));
  out.resize(w, ' ');
  return out;
}

}  // namespace zarn
