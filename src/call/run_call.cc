/*
 * Starts the door, then takes the game through its start-up and main menu, handing the reason it
 * ended to the exit sequence.
 */
#include "call/run_call.h"

#include "call/flow.h"
#include "call/game_init.h"
#include "game/exits.h"

namespace zarn {

void run_call(Door& door, const std::string& command_tail) {
  door.door_start();
  Call call(door);
  end_call(
      call.game,
      [&]() -> ExitReason {
        game_init(call, command_tail);
        start_up(call);
        main_menu(call);
      },
      [&](ExitReason reason) { exit_sequence(call, reason); });
}

}  // namespace zarn
