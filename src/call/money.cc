#include "call/money.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace zarn {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view skip_blanks(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  return s.substr(i);
}

}  // namespace

std::string format_money(std::string_view number_text) {
  std::string_view s = skip_blanks(number_text);
  const std::size_t n = s.size();
  if (n <= 3) return "$" + std::string(s);
  if (n > 12) return {};
  const std::size_t groups = (n - 1) / 3;
  const std::size_t head = n - 3 * groups;
  std::string out = "$";
  out.append(s.substr(0, head));
  for (std::size_t g = 0; g < groups; ++g) {
    out += ',';
    out.append(s.substr(head + 3 * g, 3));
  }
  return out;
}

std::string score_text(double account) {
  // A corrupt score can never be infinite or NaN (score_value sees to it), but
  // an account that somehow became one must still write a readable file.
  if (!std::isfinite(account)) return " 0";
  double whole = std::round(account);
  if (whole == 0) whole = 0;  // no "-0"
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", std::fabs(whole));
  return (whole < 0 ? "-" : " ") + std::string(buf);
}

double score_value(std::string_view text) {
  std::string_view s = skip_blanks(text);
  // Collect the numeric run in the form from_chars takes: no '+', 'e' for the
  // exponent (old files may carry the 'D' of double-precision texts).
  std::string run;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') run += '-';
    ++i;
  }
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) run += s[i++], ++digits;
  if (i < s.size() && s[i] == '.') {
    run += s[i++];
    while (i < s.size() && is_digit(s[i])) run += s[i++], ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
      if (s[j] == '-') exponent += '-';
      ++j;
    }
    if (j < s.size() && is_digit(s[j])) {
      while (j < s.size() && is_digit(s[j])) exponent += s[j++];
      run += exponent;
    }
  }
  double value = 0;
  auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
  (void)end;
  // Out of range either way (1E999 or 1E-999): an account must stay finite,
  // and such a text is damage, not a score, so it counts as nothing.
  if (ec != std::errc()) return 0;
  return value;
}

}  // namespace zarn
