#pragma once
// The error trap: a run-time error is shown to the caller, logged in
// "ZARN.Err", and the call ends through the exit sequence.
#include <string>

#include "call/game_context.h"

namespace zarn {

inline constexpr char kErrorLogName[] = "ZARN.Err";

/// The log line for an error: title, " ERROR", the number, date and time.
std::string error_log_line(const std::string& title, int number, const std::string& date,
                           const std::string& time);

/// Shows the error's texts and appends its line to the log. A failure to
/// write the log throws RunError.
void error_trap(Game& game, int number, const std::string& log_path = kErrorLogName);

}  // namespace zarn
