#pragma once
// `zarnkrow --monitor [NODE]`: the sysop's view of calls that run without a
// console. Without a node it lists the running calls; with one it shows that
// call's console on this terminal, through the door's own console code, and
// sends the console's keys until Ctrl-] detaches.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/monitor_frames.h"
#include "monitor/node_name.h"

namespace zarn {

/// Ctrl-]: leaves the monitor, the call goes on.
constexpr char kDetachKey = 0x1D;

/// Lists the calls (node empty) or attaches to one; the exit status: 0 for
/// a listing, a detach or a call that ended while watched, 1 for a node
/// that is not running or does not answer, a refusal, a run directory (or
/// socket) this user may not read, or no terminal to show it on. A call
/// that does not answer within a few seconds is left out of the listing,
/// with a line on standard error.
int run_monitor(const std::optional<std::string>& node);

/// The listing: a heading, then one line per call in node order; the
/// caller's code page 437 name as UTF-8 or as ASCII look-alikes.
std::string format_listing(std::vector<MonitorInfo> calls, bool utf8);

}  // namespace zarn
