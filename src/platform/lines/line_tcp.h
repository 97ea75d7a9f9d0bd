#pragma once
// The TCP connection the door makes at start to a BBS that serves its doors
// on a port ("tcp:HOST:PORT"): read from the line's name, then connected with
// a bounded wait.
#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace zarn {

/// Where a "tcp:" line connects to.
struct TcpTarget {
  std::string host;  ///< a name or an address; an IPv6 address without brackets
  std::string port;  ///< digits, 1 to 65535
  bool operator==(const TcpTarget&) const = default;
};

/// The target of a strict "tcp:HOST:PORT" ("tcp:[::1]:PORT" for IPv6), or
/// nothing when the text is not one.
std::optional<TcpTarget> parse_tcp_line(std::string_view text);

/// How long the door waits for the BBS to take the connection.
inline constexpr int kTcpConnectMs = 5000;

/// The line's name as the sysop writes it ("tcp:HOST:PORT"), for messages.
std::string tcp_line_name(const TcpTarget& target);

/// A connected, close-on-exec socket to the target; none when the name is
/// not found, every address refused, or the wait of `timeout_ms` (the name
/// look-up included) ran out, with the reason in `err`
/// ("tcp:127.0.0.1:1: Connection refused").
UniqueFd connect_tcp(const TcpTarget& target, std::string* err, int timeout_ms = kTcpConnectMs);

}  // namespace zarn
