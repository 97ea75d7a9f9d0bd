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

/// A node number text: 1 to kMaxNode in at most five decimal digits and
/// nothing else, else nullopt.
std::optional<int> parse_node_number(std::string_view text);

/// A call's name as the sysop may write it ("7", "007", "70000", "3-4567"):
/// a number from 1 to kMaxProcessId, optionally followed by "-" and a
/// process id, each written as at most seven decimal digits. Returns the
/// name written out ("7" for "007"), the socket's and the listing's, or
/// nullopt for anything else (a path, a sign, a blank).
std::optional<std::string> node_name(std::string_view text);

/// True for a name exactly as a call makes it (node_name gives it back
/// unchanged): what the listing takes from the run directory.
bool is_monitor_name(std::string_view name);

/// The number before the "-" of a call's name (the node, or the process id
/// of a call named by it), 0 for a text that is no call's name.
int node_name_node(std::string_view name);

/// The process id of a "node-pid" name, 0 for a plain node name.
int node_name_pid(std::string_view name);

/// The socket name for a node: its number, or "node-pid" when a live call
/// already serves that number.
std::string monitor_socket_name(int node, int pid, bool taken);

}  // namespace zarn
