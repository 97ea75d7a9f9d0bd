#include "term/text_ops.h"

#include <cstdint>

namespace zarn {
namespace {

char to_lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char to_upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool starts_new_word(char c) { return c == '\'' || c == ' ' || c == '-' || c == '.'; }

}  // namespace

std::string number_text(int value) {
  // The conversion to a narrower signed type is modular since C++20.
  return std::to_string(static_cast<int16_t>(value));
}

std::string proper_name(std::string_view text) {
  std::string out(text);
  if (out.empty()) return out;
  for (char& c : out) c = to_lower_ascii(c);
  out[0] = to_upper_ascii(out[0]);
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (starts_new_word(out[i])) out[i + 1] = to_upper_ascii(out[i + 1]);
  }
  return out;
}

std::vector<std::string> split_text(std::string_view text, int max_parts, char delimiter) {
  std::vector<std::string> parts;
  if (max_parts <= 0) return parts;
  const auto limit = static_cast<size_t>(max_parts);
  size_t start = 0;
  while (parts.size() < limit) {
    size_t p = text.find(delimiter, start);
    if (p == std::string_view::npos) break;
    parts.emplace_back(text.substr(start, p - start));
    start = p + 1;
  }
  if (parts.size() < limit && !text.empty()) parts.emplace_back(text.substr(start));
  return parts;
}

}  // namespace zarn
