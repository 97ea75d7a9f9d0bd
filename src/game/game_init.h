#pragma once
// The game's start-up state, read before the first screen.
#include <string>

#include "game/flow.h"

namespace zarn {

/// The game's start-up state: command line, configuration, champion, the
/// caller's lookup name and minutes; fills the files the update writes.
void game_init(Call& call, const std::string& command_tail);

}  // namespace zarn
