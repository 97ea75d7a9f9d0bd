#pragma once
// The node number a call is known by to the sysop monitor.
#include <optional>
#include <string_view>

#include "door/session_record.h"
#include "monitor/node_name.h"

namespace zarn {

/// A node number text as a drop file holds it: blanks around it, then what
/// parse_node_number (monitor/node_name.h) takes; else nullopt.
std::optional<int> parse_node(std::string_view text);

/// The node of this call: the command line's, else the drop file's (DOOR.SYS
/// line 4, DOOR32.SYS line 11) where it is a node number, else `pid`.
int resolve_node(std::optional<int> option, const SessionRecord& record, int pid);

}  // namespace zarn
