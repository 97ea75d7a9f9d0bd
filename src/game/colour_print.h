#pragma once
// The game's coloured, positioned print: every screen of the game puts its
// text on the caller's screen through printColoured.
#include <string_view>

#include "game/game_context.h"

namespace zarn {

/// Fills the colour table with the ANSI sequences (remote calls only).
void buildColourTable(Game& game);

/// Sets the colour (unless Plain), moves to (row, col) unless row is 0,
/// prints the text, checks the carrier and, in a remote call with a row,
/// sends the colour's sequence once more after the text.
void printColoured(Game& game, TextColour colour, int row, int col, std::string_view text);

/// Ends `n` lines of the caller's text (CR LF each) through the door.
void line_end(Game& game, int n = 1);

/// printColoured at the cursor.
inline void printColoured(Game& game, TextColour colour, std::string_view text) {
  printColoured(game, colour, 0, 0, text);
}

}  // namespace zarn
