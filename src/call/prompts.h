#pragma once
// The checkpoint and the prompts every game screen uses.
#include <string>

#include "call/game_context.h"

namespace zarn {

/// The checkpoint: sends pending text and, in a remote call, checks the carrier.
void flush_and_check(Game& game);

/// Reads one key: an upper-case printable character (echoed while echo is
/// on, then a line end) or "\r" for Enter. Ends the call (NoInput) when the
/// minute counter drops three times while it waits.
std::string key_prompt(Game& game);

/// "Press [ENTER] to continue..." and one key.
void press_enter_prompt(Game& game);

/// Clears the screen and sends two line ends, the start of most screens.
void clear_and_home(Game& game);

}  // namespace zarn
