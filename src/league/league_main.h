#pragma once
// `zarnkrow league keygen|send [--again]|toss|status|rekey [--league-config=PATH]`,
// `zarnkrow league trust ADDRESS`, the options anywhere on the line (command_line.h).
// Exit statuses: 0 done (nothing to do included), 1 a missing or bad
// league.cfg or key, 2 a bad command line, 3 a run-time error.
namespace zarn::league {

/// The command line of `is_league_command`.
int league_main(int argc, char** argv);

}  // namespace zarn::league
