#include "game/colour_print.h"

#include "game/handlers.h"

namespace zarn {
namespace {

struct ColourEntry {
  int fg, bg;
  const char* ansi;  // after ESC
};

// Indexed by TextColour.
constexpr ColourEntry kColours[kTextColours] = {
    {9, 0, "[1;34;40m"},  {15, 1, "[1;37;44m"}, {10, 0, "[1;32;40m"}, {11, 0, "[1;36;40m"},
    {12, 0, "[1;31;40m"}, {13, 0, "[1;35;40m"}, {14, 0, "[1;33;40m"}, {15, 0, "[1;37;40m"},
    {-1, -1, "[2J"},      {4, 7, "[0;31;47m"},  {0, 7, "[0;30;47m"},
};

}  // namespace

void buildColourTable(Game& game) {
  for (int i = 0; i < kTextColours; ++i)
    game.colour_table[static_cast<size_t>(i)] = std::string("\x1b") + kColours[i].ansi;
}

void printColoured(Game& game, TextColour colour, int row, int col, std::string_view text) {
  const ColourEntry& colours = kColours[static_cast<int>(colour)];
  DoorOutput& out = game.door.out();
  // The text is printed here and never left pending: a print that an event
  // ends is abandoned, and the next screen must not show it again.
  game.pending_colour = game.colour_table[static_cast<size_t>(colour)];
  if (colour != TextColour::Plain) out.door_set_colour(colours.fg, colours.bg);
  if (row != 0) {
    out.door_goto(row, col);
    game.last_row = row;
    game.last_col = col;
  }
  out.door_print(text);
  carrier_check(game);
  if (game.state.local == 0 && row != 0) out.door_print(game.colour_table[static_cast<size_t>(colour)]);
  game.pending_text.clear();
  game.pending_colour.clear();
}

void line_end(Game& game, int n) { game.door.out().door_new_lines(n); }

}  // namespace zarn
