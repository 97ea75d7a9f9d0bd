#pragma once
// The pins of a league run: read at its start and checked against what
// league.cfg says (this BBS's own key, a node's `hub-key`, the hub's `member`
// lines), written before the state; `zarnkrow league trust`.
#include <string>
#include <vector>

#include "league/run_context.h"
#include "league/state.h"

namespace zarn::league {

/// league.pins read and league.cfg's keys offered to it: this BBS's own key
/// and a node's `hub-key` are its sysop's own word and move the pin; on the
/// hub a `member` line that gives a pinned member another key is refused (a
/// note, the pinned key kept) unless `league trust` was said for it; on a
/// node, the members of a list kept by an older door are pinned from it. On
/// the hub, league.cfg's members carry the pinned keys from then on.
bool start_pins(RunContext& ctx, const LeagueState& state, std::string* err);

/// league.pins written whole when the run changed it.
bool save_pins_if_changed(RunContext& ctx, std::string* err);

/// The members this BBS checks packets against, with their pinned keys.
std::vector<Member> checked_members(const RunContext& ctx, const LeagueState& state);

/// `zarnkrow league trust ADDRESS`: the lines it prints (the pinned and the
/// newest offered fingerprint) and the mark that takes the next key offered.
std::vector<std::string> trust_address(RunContext& ctx, const FtnAddress& address);

}  // namespace zarn::league
