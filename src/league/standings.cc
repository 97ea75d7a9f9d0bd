#include "league/standings.h"

#include <algorithm>

#include "league/members.h"

namespace zarn::league {

Standings make_standings(const LeagueState& state, const std::vector<Member>& members) {
  Standings s;
  // Every row under the name the member list gives its address.
  auto named = [&](LeagueRow row) {
    if (const Member* m = find_member(members, row.address)) row.bbs = m->bbs;
    return row;
  };
  for (const auto& [addr, kept] : state.packets) {
    if (!s.month || kept.packet.month > *s.month) s.month = kept.packet.month;
    if (auto best = best_of(kept.packet, true)) {
      const LeagueRow row = named(*best);
      if (!s.all_time || better_row(row, *s.all_time)) s.all_time = row;
    }
  }
  if (!s.month) return s;
  const MonthIndex newest = *s.month;
  auto champion = [&](const LeagueRow& r) {
    if (!s.last_month_champion || better_row(r, *s.last_month_champion)) s.last_month_champion = r;
  };
  for (const auto& [addr, kept] : state.packets) {
    const Packet& p = kept.packet;
    const std::string bbs = named(LeagueRow{{}, p.from, p.bbs, 0}).bbs;
    if (p.month == newest) {
      for (const ScoreRow& row : p.rows) s.rows.push_back(Placed{0, LeagueRow{row, p.from, bbs, p.month}});
      if (p.champion) champion(LeagueRow{*p.champion, p.from, bbs, newest - 1});
    } else if (p.month == newest - 1) {
      for (const ScoreRow& row : p.rows) champion(LeagueRow{row, p.from, bbs, p.month});
    }
    auto prev = state.previous.find(addr);
    if (prev != state.previous.end() && prev->second.month == newest - 1 && !(p.month == newest && p.champion)) {
      champion(named(prev->second));
    }
  }
  std::sort(s.rows.begin(), s.rows.end(), [](const Placed& a, const Placed& b) { return better_row(a.row, b.row); });
  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    const bool tie = i > 0 && s.rows[i].row.row.account == s.rows[i - 1].row.row.account;
    s.rows[i].place = tie ? s.rows[i - 1].place : static_cast<int>(i) + 1;
  }
  return s;
}

}  // namespace zarn::league
