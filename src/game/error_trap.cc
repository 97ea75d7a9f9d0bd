#include "game/error_trap.h"

#include "call/prompts.h"
#include "call/run_error.h"
#include "door/door.h"
#include "platform/file_io.h"

namespace zarn {

std::string error_log_line(const std::string& title, int number, const std::string& date,
                           const std::string& time) {
  return title + " ERROR" + str_number(number) + " on " + date + " at " + time + "\r\n";
}

void error_trap(Game& game, int number, const std::string& log_path) {
  // The texts go out at the cursor, without a colour change, one after the
  // other.
  const char* what = nullptr;
  switch (number) {
    case kErrCommPort: what = "Comm Port I/O Error"; break;
    case kErrBadFileName: what = "Bad file name specified"; break;
    case kErrFileNotFound: what = "File not found"; break;
    case kErrPermission: what = "Permission denied"; break;
    default: break;
  }
  if (what) {
    game.pending_text = what;
    flush_and_check(game);
  }
  game.pending_text = "Please notify SYSOP, Program failure in " + game.state.title;
  flush_and_check(game);
  // "Error " and the number text with its own leading blank: two blanks
  // stand before a positive number.
  game.pending_text = "Error " + str_number(number);
  flush_and_check(game);
  Clock& clock = game.door.clock();
  throw_if_failed(append_to_file(log_path, error_log_line(game.state.title, number, clock.date_text(),
                                                          clock.time_text())));
}

}  // namespace zarn
