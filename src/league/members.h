#pragma once
// The signed member list: the hub makes it from league.cfg's `member` lines
// and sends it to every member whenever those lines change; a node keeps the
// list last received and checks every score packet against it.
#include <string>
#include <vector>

#include "league/config.h"
#include "league/packet.h"

namespace zarn::league {

/// The member list packet of the hub's league.cfg (not yet signed).
Packet member_list_packet(const LeagueConfig& config, std::uint64_t seq, const std::string& sent);

/// A digest of the members (address, key, name, in address order): two lists
/// with the same digest say the same thing.
std::string members_digest(std::vector<Member> members);

/// The member of `members` at `address`, or null.
const Member* find_member(const std::vector<Member>& members, const FtnAddress& address);

}  // namespace zarn::league
