#pragma once
// On the hub: a member whose score packet shows an older member list than the
// hub's, or none (a BBS that lost league.dat, or a list that never reached
// it), gets what it lacks queued at once: the key changes kept, the current
// list, and the newest packet of every other member, each unless it is
// already on its way to it.
#include "league/run_context.h"
#include "league/state.h"

namespace zarn::league {

/// True when a member's new packet shows an older list than the hub's current
/// one, and the member should hold it by now: its packet before held a newer
/// list than this one (it lost what it held), or that packet was made after
/// the current list (sequences are the senders' clocks), so the poll that
/// brought it fetched the list too. A packet made while the list was on its
/// way asks for nothing.
bool needs_catch_up(const LeagueState& state, const Packet& packet, const Kept* before);

/// Queues what `to` lacks; a note says what.
void queue_catch_up(RunContext& ctx, LeagueState& state, const FtnAddress& to, std::optional<std::uint64_t> held);

}  // namespace zarn::league
