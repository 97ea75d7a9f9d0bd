#pragma once
// The game's whole call, from its start-up state to the exit sequence.
#include <string>

#include "door/door.h"

namespace zarn {

/// Runs the call after the drop file has been read: the door start, then the
/// game. Ends by throwing CallEnded from door_exit.
[[noreturn]] void run_call(Door& door, const std::string& command_tail);

}  // namespace zarn
