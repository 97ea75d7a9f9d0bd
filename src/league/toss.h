#pragma once
// `zarnkrow league toss`: the league packets of the inbound checked, the
// newest of each member kept as received, the hub's forwards queued, the
// standings and bulletins rewritten, the packets dealt with removed and the
// refused moved to league.bad/.
//
// Safe to kill anywhere: the state (with the packets it took and the
// forwards it owes) is on disk before an inbound file goes; a packet found
// again whose bytes are the ones kept was dealt with already and only goes.
#include <string>

#include "league/run_context.h"
#include "league/state.h"

namespace zarn::league {

/// Runs the toss in the working directory; false with the reason in `err`
/// on a run-time failure (the refusals are notes, not failures).
bool run_toss(RunContext& ctx, LeagueState& state, std::string* err);

/// Why a score packet is refused (empty: it is taken), for a packet read and
/// parsed already. `kept` is the member's newest packet so far, if any.
enum class Verdict { kTake, kDealtWith, kRefuse };
Verdict check_scores(const RunContext& ctx, const std::vector<Member>& members, const ParsedPacket& parsed,
                     std::string_view bytes, const Kept* kept, std::string* why);

/// The same for a member list on a node.
Verdict check_member_list(const RunContext& ctx, const ParsedPacket& parsed, std::string_view bytes, const Kept* kept,
                          std::string* why);

/// Rewrites ZARNLEAG.ANS and ZARNLEAG.ASC from the state.
bool rewrite_bulletins(RunContext& ctx, const LeagueState& state, std::string* err);

}  // namespace zarn::league
