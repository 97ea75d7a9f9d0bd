#pragma once
// The door's lines for standard error. A BBS may not log them (one that
// hands the caller over on a socket reads nothing there), or may have
// joined standard error to the caller's own line, where a warning would
// land in the middle of the caller's screen. So during a call every line
// also goes to a copy (the call log), and to standard error only where that
// is not the caller's line. One process, one standard error: the routing is
// process-wide, set once by main when the call's line is known.
#include <functional>
#include <string_view>
#include <vector>

#include "platform/lines/tty_modes.h"

namespace zarn {

/// Takes a copy of one line written for standard error (its line end included).
using ErrorLineCopy = std::function<void(std::string_view line)>;

/// From now on, every line given to error_line also goes to `copy`, and to
/// standard error only when `to_standard_error`. An empty copy and true
/// give the plain behaviour back.
void route_error_lines(ErrorLineCopy copy, bool to_standard_error);

/// Writes `text`, one line ending in "\n", for standard error, as routed.
/// The copy gets it whole: a line end inside it (a name from outside, say)
/// is the copy's to mask, so that it never starts a line of its own there.
void error_line(std::string_view text);

/// True when standard error is one of `line`: the same terminal, pipe or
/// socket as the caller's line.
bool standard_error_is_line(const std::vector<DeviceId>& line);

}  // namespace zarn
