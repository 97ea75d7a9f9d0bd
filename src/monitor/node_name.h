#pragma once
// The one rule for a call's name at the sysop monitor: the socket a call
// serves, the listing's first column and what `--monitor NODE` attaches to
// are all this name. A call is named by its node number, by its process id
// when nothing gives it a node, and "node-pid" when a live call already
// serves its node.
#include <optional>
#include <string>
#include <string_view>

namespace zarn {

/// The highest node number a call may be given.
inline constexpr int kMaxNode = 65535;
/// The highest process id Linux hands out (PID_MAX_LIMIT): a call without a
/// node number is named by its process id, up to this.
inline constexpr int kMaxProcessId = 4194304;

namespace node_name_detail {
constexpr std::optional<int> decimal(std::string_view text, int max) {
  if (text.empty() || text.size() > 7) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > max) return std::nullopt;
  return n;
}
}  // namespace node_name_detail

/// A node number text: 1 to kMaxNode in at most five decimal digits and
/// nothing else, else nullopt.
constexpr std::optional<int> parse_node_number(std::string_view text) {
  if (text.size() > 5) return std::nullopt;
  return node_name_detail::decimal(text, kMaxNode);
}

/// A call's name as the sysop may write it ("7", "007", "70000", "3-4567"):
/// a number from 1 to kMaxProcessId, optionally followed by "-" and a
/// process id, each written as at most seven decimal digits. Returns the
/// name written out ("7" for "007"), the socket's and the listing's, or
/// nullopt for anything else (a path, a sign, a blank).
std::optional<std::string> node_name(std::string_view text);

/// True for a name exactly as a call makes it (node_name gives it back
/// unchanged): what the listing takes from the run directory.
bool is_monitor_name(std::string_view name);

/// The process id of a "node-pid" name, 0 for a plain node name.
int node_name_pid(std::string_view name);

/// The socket name for a node: its number, or "node-pid" when a live call
/// already serves that number.
std::string monitor_socket_name(int node, int pid, bool taken);

}  // namespace zarn
