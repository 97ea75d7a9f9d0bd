#include "game/game.h"

namespace zarn {

void run_call(Door& door, const std::string& /*command_tail*/) {
  door.door_start();
  door.door_exit();
}

}  // namespace zarn
