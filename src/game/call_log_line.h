#pragma once
// One call's line in the call log (records/call_log.h): when the call ended,
// the node, how it ended, the minutes in the door, the account before and
// after, the caller.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/call_outcome.h"

namespace zarn {

class Door;

/// One call as the log line tells it.
struct CallLogEntry {
  std::string date;  ///< the door clock's date, MM-DD-YYYY
  std::string time;  ///< HH:MM:SS
  int node = 0;
  std::string caller;  ///< code page 437, as the drop file gave it
  CallEnd end = CallEnd::kUnknown;
  int64_t minutes = 0;         ///< whole minutes in the door
  std::string account_before;  ///< number texts; empty when the player file was never read
  std::string account_after;
  std::string terminal;  ///< the caller's terminal, as the monitor shows it ("utf8 80x24")
};

/// The log's words for an end ("menu quit", "carrier lost", ...).
std::string_view call_end_text(CallEnd end);

/// The line of one call, without its line end:
/// "2026-12-25 14:08:28 | node 3 | menu quit | 12 min | 1500 -> 2300 | cp437 80x25 | John Smith".
/// The caller comes last, so a "|" in a name never moves a field; its
/// control bytes become "?", so a name cannot break the line.
std::string call_log_line(const CallLogEntry& entry);

/// The line of the call `door` has just ended (its clock's time now, its
/// outcome; a call with a run-time error ended through the error trap,
/// whatever else met it there) appended to the log. The text for standard
/// error when that failed: a log that cannot be written never ends a call.
std::optional<std::string> log_call(Door& door, int node, int64_t ms_in_door);

}  // namespace zarn
