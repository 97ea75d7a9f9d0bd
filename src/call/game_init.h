#pragma once
// The game's start-up state, read before the first screen.
#include <string>

#include "call/flow.h"

namespace zarn {

/// The game's start-up state: command line, configuration, champion, the
/// caller's lookup name and minutes; fills the files the update writes.
void game_init(Call& call, const std::string& command_tail);

/// Local play's texts, the caller's lookup name and the game's minute
/// counter, from the command line (state.command_line) and the drop file:
/// the part of the start-up state every door entry needs.
void init_caller_state(Game& game);

}  // namespace zarn
