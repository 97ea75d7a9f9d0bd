#pragma once
// A member's new key: `zarnkrow league rekey` makes it, keeps the old key
// file as KEY.old and queues a key-change packet signed by the old key (a
// node's for the hub, which forwards it like scores; the hub's for every
// member), and a BBS that takes it moves its pin of the member to the new
// key. KEY.old goes once the mailer has sent the change (its file in
// league.out/ is gone).
#include <string>
#include <vector>

#include "league/run_context.h"
#include "league/state.h"
#include "league/toss.h"

namespace zarn::league {

/// The old key's file beside the key file.
std::string old_key_path(const LeagueConfig& config);

/// A new key file in place of the old one, which is kept as KEY.old; the new
/// secret key in `ctx`. False with the reason in `err`.
bool make_new_key(RunContext& ctx, std::string* err);

/// At every send, toss and rekey: a KEY.old whose key is not the key file's
/// gets its change signed and queued (once, recorded in the state); once the
/// mailer has sent it, KEY.old goes. False on a failure.
bool settle_key_change(RunContext& ctx, LeagueState& state, std::string* err);

/// `zarnkrow league rekey`: the new key made and its change queued (a node's
/// for the hub, the hub's for every member), under the lock like send. False
/// with the reason in `err`.
bool run_rekey(RunContext& ctx, LeagueState& state, std::string* err);

/// The checks of a key change from another member.
Verdict check_key_change(const RunContext& ctx, const std::vector<Member>& members, const ParsedPacket& parsed,
                         std::string_view bytes, const Kept* kept, std::string* why);

/// Takes a key change checked: the member's pin moves (the old key kept as
/// the one replaced), the change is kept and, on the hub, forwarded to every
/// other member.
void take_key_change(RunContext& ctx, LeagueState& state, Kept kept);

}  // namespace zarn::league
