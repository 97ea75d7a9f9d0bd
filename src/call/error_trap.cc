#include "call/error_trap.h"

#include "codec/text_ops.h"
#include "door/door.h"
#include "game/prompts.h"
#include "platform/files/file_io.h"
#include "platform/run_error.h"

namespace zarn {
namespace {

// What the game says of the errors it names: the reason on the BBS's log
// line, and the text the caller sees before the failure notice (none for
// some).
struct ErrorTexts {
  int number;
  const char* reason;
  const char* shown;
};

constexpr ErrorTexts kErrorTexts[] = {
    {kErrPastEnd, "input past end of file (the file is too short)", nullptr},
    {kErrBadFileName, "bad file name", "Bad file name specified"},
    {kErrFileNotFound, "file not found", "File not found"},
    {kErrPermission, "permission denied", "Permission denied"},
    {kErrCommPort, "comm port I/O error", "Comm Port I/O Error"},
    {kErrOutOfMemory, "out of memory", nullptr},
};

const ErrorTexts* texts_of(int number) {
  for (const ErrorTexts& t : kErrorTexts) {
    if (t.number == number) return &t;
  }
  return nullptr;
}

}  // namespace

std::string error_log_line(const std::string& title, int number, const std::string& date, const std::string& time) {
  return title + " ERROR" + str_number(number) + " on " + date + " at " + time + "\r\n";
}

std::string error_report_line(const RunError& error) {
  std::string file = error.file.empty() ? "(no file)" : error.file;
  // The name comes from the sysop's files; control bytes in it must not
  // reach the terminal that shows the log.
  mask_control_bytes(file);
  std::string reason;
  if (error.os_error != 0) {
    reason = os_reason(error.os_error);
  } else if (!error.detail.empty()) {
    reason = error.detail;
  } else {
    const ErrorTexts* texts = texts_of(error.number);
    reason = texts ? texts->reason : "run-time error";
  }
  return "zarnkrow: error " + std::to_string(error.number) + ": " + file + ": " + reason + "\n";
}

void error_trap(Game& game, const RunError& error, const std::string& log_path) {
  const int number = error.number;
  game.door.note_run_error(error_report_line(error));
  // The texts go out at the cursor, without a colour change, one after the
  // other.
  const ErrorTexts* texts = texts_of(number);
  if (texts && texts->shown) {
    game.pending_text = texts->shown;
    flush_and_check(game);
  }
  game.pending_text = "Please notify SYSOP, Program failure in " + game.state.title;
  flush_and_check(game);
  // "Error " and the number text with its own leading blank: two blanks
  // stand before a positive number.
  game.pending_text = "Error " + str_number(number);
  flush_and_check(game);
  Clock& clock = game.door.clock();
  FileFailure why;
  if (!append_to_file(log_path, error_log_line(game.state.title, number, clock.date_text(), clock.time_text()), &why)) {
    throw file_run_error(why, log_path);
  }
}

}  // namespace zarn
