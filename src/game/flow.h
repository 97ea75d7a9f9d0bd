#pragma once
// The spine of a call: the game's start-up, the gates, the main menu and the
// one exit sequence every ordinary end of a call passes through.
#include <optional>
#include <string>

#include "call/exits.h"
#include "call/game_context.h"
#include "platform/run_error.h"
#include "records/champion.h"
#include "records/player_file.h"
#include "records/record_update.h"

namespace zarn {

/// The game and the records it keeps for the call.
struct Call {
  explicit Call(Door& door) : game(door) {}
  Game game;
  PlayerTable players;
  bool players_loaded = false;  ///< the player file has been read this call
  Champion all_time;            ///< as updated by the record update
  RecordFiles files;
};

/// "Closing the Door and Returning to" the BBS's name, and "Please Wait...":
/// the last lines of every call the game ends itself.
void closing_lines(Game& game);

/// Start-up from the event traps to the statistics screen.
void start_up(Call& call);
[[noreturn]] void main_menu(Call& call);
/// Runs the exit sequence for `reason`, again for every end requested while
/// it runs; a run-time error goes to the error trap first. Never returns:
/// the call ends in door_exit.
[[noreturn]] void exit_to_bbs(Call& call, ExitReason reason, std::optional<RunError> error = std::nullopt);

}  // namespace zarn
