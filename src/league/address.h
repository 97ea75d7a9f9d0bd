#pragma once
// FTN addresses: zone:net/node or zone:net/node.point, each part a decimal
// number (zone 1 to 4095, net and node 0 to 65535, point 0 to 65535).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarn::league {

struct FtnAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;

  friend bool operator==(const FtnAddress&, const FtnAddress&) = default;
  friend auto operator<=>(const FtnAddress&, const FtnAddress&) = default;
};

/// Reads "1:234/5" or "1:234/5.6"; nothing else (no blanks, no domain).
std::optional<FtnAddress> parse_address(std::string_view text);

/// "1:234/5", with ".6" when the point is not 0.
std::string format_address(const FtnAddress& address);

}  // namespace zarn::league
