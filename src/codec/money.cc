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
  // Out of range (1E999): an account must stay finite, and such a text is
  // damage, not a score, so it counts as nothing.
  NumberRead read = read_number(text);
  return read.overflow ? 0 : read.value;
}

}  // namespace zarn
