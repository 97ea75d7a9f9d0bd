#include "codec/money.h"

#include <cmath>
#include <cstdio>

#include "codec/text_ops.h"

namespace zarn {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view skip_blanks(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  return s.substr(i);
}

}  // namespace

std::string money_text(std::string_view number_text) {
  std::string_view s = skip_blanks(number_text);
  std::string out;
  if (!s.empty() && s[0] == '-') {
    out += '-';
    s.remove_prefix(1);
  }
  out += '$';
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += s[i];
  }
  return out;
}

std::string money_text(std::int64_t amount) { return money_text(std::to_string(amount)); }

std::string format_money(std::string_view number_text) {
  constexpr std::size_t kLongest = 12;  // "$", 12 characters and 3 commas: kMoneyTextMax
  if (skip_blanks(number_text).size() > kLongest) return {};
  return money_text(number_text);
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
  // Out of range (1E999): an account must stay finite, and such a text is
  // damage, not a score, so it counts as nothing.
  NumberRead read = read_number(text);
  return read.overflow ? 0 : read.value;
}

}  // namespace zarn
