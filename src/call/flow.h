#pragma once
// The spine of a call: the game's start-up, the gates, the main menu and the
// one exit sequence every ordinary end of a call passes through.
#include <functional>
#include <optional>
#include <string>

#include "game/exits.h"
#include "game/game_context.h"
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
/// The one way a call ends: runs `play` (the call up to its end, returning
/// or requesting the reason), then `leave` with that reason (the exit
/// sequence, which ends in door_exit). A run-time error from `play` goes to
/// the error trap first, and `leave` runs with ErrorTrap. An end requested
/// while trapping or leaving runs `leave` again with the new reason; a
/// run-time error while leaving is trapped once. A second run-time error,
/// met while trapping or after the trap, ends the call at once: its report,
/// the closing lines where they can still go out, door_exit (status 3).
[[noreturn]] void end_call(Game& game, const std::function<ExitReason()>& play,
                           const std::function<void(ExitReason)>& leave);

/// The game's exit sequence for `reason`: the records updated where the
/// reason asks for it, the score question at the end of play, the closing
/// lines, door_exit. The `leave` of a game's end_call.
[[noreturn]] void exit_sequence(Call& call, ExitReason reason);

}  // namespace zarn
