#pragma once
// league.out/: one file per packet and destination, listed in the
// destination's flow file. A packet's forward is first recorded ("new"),
// then its files are made (one written whole, the others hard links to it,
// a copy where links are not possible), the directories synced, and it is
// recorded "linked"; then the flow files name them. From "linked" on, a file
// that is gone was sent by the mailer (delete after sending), so no file is
// ever listed twice. A node's files (all for the hub) are in league.out/
// itself; the hub's are in a directory per destination, league.out/<the
// destination in hex>/, so that no directory grows to a file per packet and
// member, and the links of several destinations are made at once.
#include <optional>
#include <string>
#include <vector>

#include "league/run_context.h"
#include "league/state.h"

namespace zarn::league {

/// The file name of the forward's packet for `to`: unique for each packet and
/// destination, the same on every run ("<16 hex of the packet>-<the
/// destination's zone, net, node, point in hex>.zkl").
std::string out_file_name(const Forward& forward, const FtnAddress& to);

/// Where this BBS makes the forward's file for `to`: league.out/NAME on a
/// node, league.out/DEST/NAME on the hub (DEST: the hex digits of the name's
/// destination part).
std::string out_path(const RunContext& ctx, const Forward& forward, const FtnAddress& to);

/// The forward's file for `to` while it is there (where out_path says, or in
/// league.out/ itself, where older runs of the hub made it); empty once the
/// mailer has sent it.
std::string queued_copy(const RunContext& ctx, const Forward& forward, const FtnAddress& to);

/// The destinations: the one named, or every member but the origin and this BBS.
std::vector<FtnAddress> destinations(const Forward& forward, const RunContext& ctx, const LeagueState& state);

/// The members this BBS checks packets against: the hub's league.cfg, a node's
/// member list (empty before the first one arrives).
const std::vector<Member>& current_members(const RunContext& ctx, const LeagueState& state);

/// On the hub: when league.cfg's members differ from the list last sent, a
/// new signed list for every member, then every kept packet for each member
/// new to the list; packets of members gone from it are dropped.
void refresh_member_list(RunContext& ctx, LeagueState& state);

/// Makes the files of every forward not yet linked; false on a failure.
bool link_forwards(RunContext& ctx, LeagueState& state, std::string* err);

/// Lists the files in the flow files; what a busy flag kept out stays for the
/// next run (a note says so). Forwards done leave the state. Returns whether
/// the state changed; false and `err` on a failure.
bool queue_forwards(RunContext& ctx, LeagueState& state, bool* changed, std::string* err);

/// Takes away what a killed run left: temporaries of league.dat, of the
/// bulletins and in league.out/. Only under the lock that every league run
/// holds, so that no running writer owns them.
void clear_leftovers(const RunContext& ctx);

/// Records the forwards, makes the files, lists them, recording as it goes.
bool deliver(RunContext& ctx, LeagueState& state, const std::string& state_path, std::string* err);

}  // namespace zarn::league
