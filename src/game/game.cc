#include "game/game.h"

#include <exception>
#include <optional>

#include "call/exits.h"
#include "platform/run_error.h"
#include "game/flow.h"
#include "game/game_init.h"

namespace zarn {

void run_call(Door& door, const std::string& command_tail) {
  door.door_start();
  Call call(door);
  ExitReason reason = ErrorTrap;
  std::optional<RunError> error;
  try {
    game_init(call, command_tail);
    start_up(call);
    main_menu(call);
  } catch (const ExitRequest& e) {
    reason = e.reason;
  } catch (const RunError& e) {
    error = e;
  } catch (const std::bad_alloc&) {
    error = RunError{kErrOutOfMemory};
  }
  exit_to_bbs(call, reason, error);
}

}  // namespace zarn
