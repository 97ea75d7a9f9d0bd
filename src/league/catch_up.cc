#include "league/catch_up.h"

#include <set>
#include <tuple>

#include "league/outbox.h"

namespace zarn::league {

bool needs_catch_up(const LeagueState& state, const Packet& packet, const Kept* before) {
  if (packet.kind != PacketKind::kScores || !state.member_list || !before) return false;
  const std::uint64_t current = state.member_list->packet.seq;
  auto older = [](std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) { return b && (!a || *a < *b); };
  if (!older(packet.list_seq, current)) return false;
  return older(packet.list_seq, before->packet.list_seq) || before->packet.seq > current;
}

void queue_catch_up(RunContext& ctx, LeagueState& state, const FtnAddress& to, std::optional<std::uint64_t> held) {
  // On its way: owed by a forward of the state (to it, or to every member
  // but the origin and this BBS), or its file still in league.out/.
  std::set<std::tuple<PacketKind, FtnAddress, std::uint64_t>> owed_already;
  for (const Forward& o : state.forwards) {
    if (o.to ? *o.to == to : o.origin != to) owed_already.insert({o.kind, o.origin, o.seq});
  }
  auto on_its_way = [&](const Forward& f) {
    return owed_already.count({f.kind, f.origin, f.seq}) != 0 || !queued_copy(ctx, f, to).empty();
  };
  std::vector<Forward> owed;
  auto owe = [&](PacketKind kind, const FtnAddress& origin, std::uint64_t seq) {
    Forward f{kind, origin, seq, to, false};
    if (origin != to && !on_its_way(f)) owed.push_back(f);
  };
  // In the order a toss takes them: key changes, the list, the scores.
  for (const auto& [origin, kept] : state.key_changes) {
    if (ctx.config.member(origin)) owe(PacketKind::kKey, origin, kept.packet.seq);
  }
  owe(PacketKind::kMembers, state.member_list->packet.from, state.member_list->packet.seq);
  std::size_t scores = 0;
  for (const auto& [origin, kept] : state.packets) {
    const std::size_t before = owed.size();
    owe(PacketKind::kScores, origin, kept.packet.seq);
    scores += owed.size() - before;
  }
  if (owed.empty()) return;
  ctx.note("league: " + format_address(to) + " holds " +
           (held ? "member list " + std::to_string(*held) : std::string("no member list")) + "; list " +
           std::to_string(state.member_list->packet.seq) + " and " + std::to_string(scores) +
           " packet(s) of the others are queued for it");
  state.forwards.insert(state.forwards.end(), owed.begin(), owed.end());
}

}  // namespace zarn::league
