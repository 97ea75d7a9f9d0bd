#pragma once
// `zarnkrow --monitor NODE`: the sysop's view of a call that runs without a
// console. It shows that call's console on this terminal, through the
// door's own console code, and sends the console's keys until Ctrl-]
// detaches.
#include <string>

namespace zarn {

/// Ctrl-]: leaves the monitor, the call goes on.
constexpr char kDetachKey = 0x1D;

/// Attaches to the call named `node` (a node number or "node-pid") in the
/// run directory; the exit status: 0 for a detach or a call that ended
/// while watched, 1 for a node that is not running or does not answer
/// within a few seconds, a refusal, another user's call, a call whose
/// frames this door cannot read, or no terminal to show it on.
int attach_monitor(const std::string& node);

}  // namespace zarn
