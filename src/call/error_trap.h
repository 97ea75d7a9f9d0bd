#pragma once
// The error trap: a run-time error is shown to the caller, logged in
// "ZARN.Err", and the call ends through the exit sequence.
#include <string>

#include "game/game_context.h"
#include "platform/run_error.h"

namespace zarn {

inline constexpr char kErrorLogName[] = "ZARN.Err";

/// The log line for an error: title, " ERROR", the number, date and time.
std::string error_log_line(const std::string& title, int number, const std::string& date, const std::string& time);

/// The line for standard error (the BBS's log): the number, the file and the
/// operating system's reason ("zarnkrow: error 53: ZARN.CFG: No such file or
/// directory").
std::string error_report_line(const RunError& error);

/// Notes the error's report line for standard error, shows the error's texts
/// and appends its line to the log. A failure to write the log throws RunError.
void error_trap(Game& game, const RunError& error, const std::string& log_path = kErrorLogName);

}  // namespace zarn
