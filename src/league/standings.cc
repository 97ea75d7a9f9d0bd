#include "league/standings.h"

#include <algorithm>

namespace zarn::league {

Standings make_standings(const LeagueState& state) {
  Standings s;
  s.all_time = state.all_time;
  for (const auto& [addr, kept] : state.packets) {
    if (!s.month || kept.packet.month > *s.month) s.month = kept.packet.month;
  }
  if (!s.month) return s;
  const MonthIndex newest = *s.month;
  auto champion = [&](const LeagueRow& r) {
    if (!s.last_month_champion || better_row(r, *s.last_month_champion)) s.last_month_champion = r;
  };
  for (const auto& [addr, kept] : state.packets) {
    const Packet& p = kept.packet;
    if (p.month == newest) {
      for (const ScoreRow& row : p.rows) s.rows.push_back(Placed{0, LeagueRow{row, p.from, p.bbs, p.month}});
      if (p.champion) champion(LeagueRow{*p.champion, p.from, p.bbs, newest - 1});
    } else if (p.month == newest - 1) {
      for (const ScoreRow& row : p.rows) champion(LeagueRow{row, p.from, p.bbs, p.month});
    }
    auto prev = state.previous.find(addr);
    if (prev != state.previous.end() && prev->second.month == newest - 1 && !(p.month == newest && p.champion)) {
      champion(prev->second);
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
