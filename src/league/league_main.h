#pragma once
// `zarnkrow league keygen|send|toss|status|rekey [--league-config=PATH]`,
// `zarnkrow league trust ADDRESS`.
// Exit statuses: 0 done (nothing to do included), 1 a missing or bad
// league.cfg or key, 2 a bad command line, 3 a run-time error.
namespace zarn::league {

/// argv[1] is "league".
int league_main(int argc, char** argv);

}  // namespace zarn::league
