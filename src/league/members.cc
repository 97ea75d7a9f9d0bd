#include "league/members.h"

#include <algorithm>

namespace zarn::league {

Packet member_list_packet(const LeagueConfig& config, std::uint64_t seq, const std::string& sent) {
  Packet p;
  p.kind = PacketKind::kMembers;
  p.league = config.league;
  p.from = *config.address;
  p.bbs = config.bbs;
  p.seq = seq;
  p.sent = sent;
  p.members = config.members;
  std::sort(p.members.begin(), p.members.end(), [](const Member& a, const Member& b) { return a.address < b.address; });
  return p;
}

std::string members_digest(std::vector<Member> members) {
  std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.address < b.address; });
  std::string text;
  for (const Member& m : members) text += format_address(m.address) + " " + to_hex(m.key) + " " + m.bbs + "\n";
  return digest_hex(text);
}

const Member* find_member(const std::vector<Member>& members, const FtnAddress& address) {
  for (const Member& m : members) {
    if (m.address == address) return &m;
  }
  return nullptr;
}

}  // namespace zarn::league
