/*
 * Turns byte strings into numbers, parts and display forms, and numbers into text, without shared
 * state. The two number readers work differently: read_number() copies the leading number into a
 * normalised string for std::from_chars, while scan_integer() adds up the digits itself and leaves
 * sign and range to the read_integer() template. The remaining operations work on single bytes and
 * leave those above 127 as they are.
 */
#include "codec/text_ops.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace zarn {
namespace {

char to_lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char to_upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool starts_new_word(char c) { return c == '\'' || c == ' ' || c == '-' || c == '.'; }

}  // namespace

std::string str_number(long long value) {
  std::string s = std::to_string(value);
  return value >= 0 ? " " + s : s;
}

NumberRead read_number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // Rebuilt for std::from_chars, which accepts no leading plus and no D exponent: "+2D2" is
  // converted as "2e2".
  std::string number;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    if (text[i] == '-') number += '-';
    ++i;
  }
  std::string digits;  // mantissa digits without the point, to size the value
  size_t int_digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    number += text[i];
    digits += text[i++];
    ++int_digits;
  }
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      number += text[i];
      digits += text[i++];
    }
  }
  if (digits.empty()) return {};
  long exponent = 0;
  if (i + 1 < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    // A separate index, so that "1E+" without exponent digits adds nothing to `number` and reads
    // as 1.
    size_t j = i + 1;
    bool negative = false;
    if (text[j] == '-' || text[j] == '+') negative = text[j++] == '-';
    if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) {
        // Growth stops once the value reaches 100000, so a long run of digits cannot overflow,
        // while leading zeros do no harm.
        if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
      }
      if (negative) exponent = -exponent;
      number += 'e';
      number += std::to_string(exponent);
    }
  }
  double value = 0.0;
  std::from_chars_result read = std::from_chars(number.data(), number.data() + number.size(), value);
  if (read.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: tell which by the decimal order of
    // the first significant digit.
    size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return {};
    // "1E999" gives 1 - 0 - 1 + 999 = 999, too large; "0.001E-400" has its first significant digit
    // at index 3 and gives 1 - 3 - 1 - 400 = -403, too small.
    long order = static_cast<long>(int_digits) - static_cast<long>(first) - 1 + exponent;
    if (order < 0) return {};
    return {number[0] == '-' ? -1.0 : 1.0, true};
  }
  return {value, false};
}

namespace number_detail {

Scan scan_integer(std::string_view text, IntegerForm form) {
  Scan s;
  size_t i = 0;
  if (form.blanks) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  }
  if (form.minus && i < text.size() && text[i] == '-') {
    s.negative = true;
    ++i;
  }
  const uint64_t base = form.base == 16 ? 16 : 10;
  const size_t first = i;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = (c >= '0' && c <= '9') ? c - '0' : -1;
    if (base == 16 && digit < 0) {
      digit = (c >= 'A' && c <= 'F') ? c - 'A' + 10 : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    }
    if (digit < 0) break;
    const auto d = static_cast<uint64_t>(digit);
    // Tested before multiplying, since unsigned arithmetic would wrap unnoticed. In base 10, a
    // magnitude of 1844674407370955161 still takes a 5 but not a 6.
    if (s.too_large || s.magnitude > (UINT64_MAX - d) / base) {
      s.too_large = true;  // the digits are still read to their end
    } else {
      s.magnitude = s.magnitude * base + d;
    }
  }
  // A fresh Scan discards any blanks or sign already read, so an `end` of 0 always means that no
  // digit was found.
  if (i == first) return Scan{};
  s.end = i;
  const bool whole = form.prefix || i == text.size();
  const bool leading_zero = i - first > 1 && text[first] == '0';
  const bool canonical = !form.canonical || (!leading_zero && !(s.negative && s.magnitude == 0));
  s.form_ok = whole && canonical;
  return s;
}

}  // namespace number_detail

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
    // After a trailing delimiter this equals the text's size, where substr() is still valid and
    // gives the empty last part: "a b " splits into "a", "b" and "".
    start = p + 1;
  }
  if (parts.size() < limit && !text.empty()) parts.emplace_back(text.substr(start));
  return parts;
}

void mask_control_bytes(std::string& text) {
  for (char& c : text) {
    // Where char is signed, bytes above 127 would compare as negative and be masked with the
    // control bytes.
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) c = '?';
  }
}

}  // namespace zarn
