#pragma once
// How a call starts, decided before anything is opened: from the drop file,
// the line the sysop named, the console and the descriptors the BBS left,
// which line to open, what standard error is told and when the door ends at
// once. Pure, so that every rule of the start-up is tested on a table;
// main does the opening and the printing the plan says.
#include <optional>
#include <string>
#include <vector>

#include "door/drop_file.h"
#include "platform/lines/line_open.h"

namespace zarn {

/// What main knows when the drop file has been read.
struct StartUpFacts {
  DropFileResult drop;    ///< read_drop_file's result
  std::string line_name;  ///< --line or DOOR_LINE; empty when the sysop named none
  /// A controlling terminal the console could use, and a console wanted
  /// (not --no-console, DOOR_CONSOLE=none).
  bool sysop_terminal = false;
  bool stdio_handed_over = false;  ///< standard input and output are open and neither is /dev/null
};

/// An end before the call: a line for standard error and the exit status.
struct StartUpEnd {
  std::string note;
  int status = 1;
};

/// What main does, in order.
struct StartUpPlan {
  SessionRecord record;            ///< the drop file's record as the call uses it
  std::vector<std::string> notes;  ///< whole lines for standard error, written first
  /// The drop file could not be used: its console line is shown (on
  /// standard error without a console, `drop.log`) off the line `line`
  /// and standard input and output, and the door ends with status 1.
  std::optional<std::string> drop_error;
  std::string drop_log;
  /// The line to open; none for local play.
  bool opens_line = false;
  LineChoice line;
  /// The exit status when the line cannot be opened (its reason goes to
  /// standard error): a connect the BBS refused is a caller already gone.
  int status_unopened = 1;
  /// What ends the door when the console cannot be opened (none: the call
  /// runs without one).
  std::optional<StartUpEnd> without_console;
};

/// The start-up's rules applied to `facts`.
StartUpPlan plan_start_up(const StartUpFacts& facts);

}  // namespace zarn
