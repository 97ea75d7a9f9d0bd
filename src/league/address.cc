#include "league/address.h"

#include "codec/text_ops.h"

namespace zarn::league {
namespace {

// A decimal number of 1 to 5 digits up to `max`, ended by `stop` (or the end
// when stop is 0); advances `pos` past the stop character.
std::optional<std::uint16_t> number(std::string_view text, std::size_t& pos, char stop, std::uint16_t max) {
  const IntegerRead<std::uint16_t> read = read_integer<std::uint16_t>(text.substr(pos), {.prefix = true}, 0, max);
  if (!read.ok || read.end > 5) return std::nullopt;
  pos += read.end;
  if (stop != 0) {
    if (pos >= text.size() || text[pos] != stop) return std::nullopt;
    ++pos;
  }
  return read.value;
}

}  // namespace

std::optional<FtnAddress> parse_address(std::string_view text) {
  FtnAddress a;
  std::size_t pos = 0;
  auto zone = number(text, pos, ':', 4095);
  auto net = zone ? number(text, pos, '/', 65535) : std::nullopt;
  if (!zone || *zone == 0 || !net) return std::nullopt;
  const bool has_point = text.find('.', pos) != std::string_view::npos;
  auto node = number(text, pos, has_point ? '.' : 0, 65535);
  if (!node) return std::nullopt;
  a.zone = *zone;
  a.net = *net;
  a.node = *node;
  if (has_point) {
    auto point = number(text, pos, 0, 65535);
    if (!point) return std::nullopt;
    a.point = *point;
  }
  if (pos != text.size()) return std::nullopt;
  return a;
}

std::string format_address(const FtnAddress& a) {
  std::string out = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point != 0) out += "." + std::to_string(a.point);
  return out;
}

}  // namespace zarn::league
