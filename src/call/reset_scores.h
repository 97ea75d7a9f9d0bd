#pragma once
// `zarnkrow reset-scores [DIR]`: the scores of a working directory start
// over. The player file (this month's players, last month's champion) and
// the all-time champion go back to their empty starter form, after a copy
// of them and of the two score bulletins has been put in a backup
// directory beside them. It runs on the record update's own lock and
// rewrite, and asks the monitor's listing whether a call runs.
#include <string>

namespace zarn {

/// Exit statuses.
inline constexpr int kResetDone = 0;
inline constexpr int kResetRefused = 1;  ///< not a working directory, a call runs, the lock is held
inline constexpr int kResetBadUsage = 2;
inline constexpr int kResetFailed = 3;  ///< a file could not be read or written

/// How a reset went: the exit status and the one line for standard output
/// (done) or standard error (every failure), "zarnkrow: ..." and a line end.
struct ResetOutcome {
  int status = kResetDone;
  std::string line;
};

/// Resets the scores of `dir` ("." the working directory), whose calls
/// serve their monitors in `run_dir`; the backup is `backup-` and `stamp`
/// (the local time as YYYYMMDD-HHMMSS), with "-2", "-3"... when that is
/// taken. Refused while a call is listed in `run_dir` (whatever state it is
/// in) or another holds the player file's lock.
ResetOutcome reset_scores(const std::string& dir, const std::string& run_dir, const std::string& stamp);

/// argv[1] is "reset-scores"; DIR optional.
int reset_scores_main(int argc, char** argv);

}  // namespace zarn
