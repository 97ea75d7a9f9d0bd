#pragma once
// The checkpoint and the prompts every game screen uses.
#include <string>

#include "game/game_context.h"

namespace zarn {

/// The checkpoint: sends pending text and, in a remote call, checks the carrier.
void flush_and_check(Game& game);

/// What key_prompt does with cursor keys.
enum class CursorKeys {
  kIgnored,   ///< dropped, as at every prompt but the card table
  kReturned,  ///< given back as the console's extended key ("\0" and the scan code)
};

/// Reads one key: an upper-case printable character (echoed while echo is
/// on, then a line end) or "\r" for Enter; a cursor key from the line or the
/// console when asked for. Ends the call (NoInput) when the minute counter
/// drops three times while it waits.
std::string key_prompt(Game& game, CursorKeys cursor_keys = CursorKeys::kIgnored);

/// "Press [ENTER] to continue..." and one key.
void press_enter_prompt(Game& game);

/// Clears the screen and sends two line ends, the start of most screens.
void clear_and_home(Game& game);

}  // namespace zarn
