#pragma once
// The game's side of one call as its bottom layer sees it: the door it runs
// on, the game state, the coloured print and prompt state, the event traps,
// and a seam for the random generator.
#include <array>
#include <functional>
#include <string>

#include "door/door.h"
#include "game/game_state.h"
#include "term/console_print.h"

namespace zarn {

/// The colours of printColoured.
enum class TextColour {
  Blue,
  WhiteOnBlue,
  Green,
  Cyan,
  Red,
  Magenta,
  Yellow,
  White,
  Plain,
  RedOnWhite,
  BlackOnWhite,
};
inline constexpr int kTextColours = 11;

struct Game {
  explicit Game(Door& d) : door(d), console(d.screen_write()) {}

  Door& door;
  GameState state;
  /// The console's own printing (the sysop's screen only).
  ConsolePrint console;
  /// One ANSI sequence per colour; empty for the whole of a local run.
  std::array<std::string, kTextColours> colour_table{};
  /// The print state: text and trailing colour of the current print.
  std::string pending_text, pending_colour;
  /// Where the last positioned print began.
  int last_row = 1, last_col = 1;
  /// key_prompt echoes the key while this is set.
  bool echo = true;
  /// Uniform reals in [0, 1) from the one generator of the run.
  std::function<double()> random;

  /// Set once a lost console in local play has ended the call.
  bool console_loss_seen = false;

  // The event traps: F10 and the 60-second timer.
  bool traps_armed = false;
  /// The door's count of minutes the sysop gave (Alt-=) or took (Alt-minus)
  /// that the game's minutes already follow.
  int sysop_minutes_seen = 0;
  /// Set while a trap's handler runs: a trap never fires inside its own
  /// handler, but the other one may.
  bool in_f10 = false, in_timer = false;
  int64_t timer_last_ms = 0;
  int64_t timer_elapsed_ms = 0;
};

}  // namespace zarn
