/*
 * Ranks the rows of the kept packets and picks the champions in two passes over the same map. The
 * first finds the newest month and the all-time high; the second needs that month to decide
 * whether a packet gives rows, a candidate for last month's champion or neither. The state is only
 * read, and rows it no longer holds come through kept_rows.
 */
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
    if (auto best = best_of(kept, true)) {
      const LeagueRow row = named(*best);
      if (!s.all_time || better_row(row, *s.all_time)) s.all_time = row;
    }
  }
  if (!s.month) return s;
  const MonthIndex newest = *s.month;
  auto champion = [&](const LeagueRow& r) {
    if (!s.last_month_champion || better_row(r, *s.last_month_champion)) s.last_month_champion = r;
  };
  auto by_place = [](const Placed& a, const Placed& b) { return better_row(a.row, b.row); };
  // The best kStandingsRows rows, gathered a packet at a time: the places of
  // the best rows are the same among them as among all.
  auto trim = [&] {
    if (s.rows.size() <= kStandingsRows) return;
    std::nth_element(s.rows.begin(), s.rows.begin() + kStandingsRows, s.rows.end(), by_place);
    s.rows.resize(kStandingsRows);
  };
  for (const auto& [addr, kept] : state.packets) {
    const Packet& p = kept.packet;
    const std::string bbs = named(LeagueRow{{}, p.from, p.bbs, 0}).bbs;
    if (p.month == newest) {
      for (ScoreRow& row : kept_rows(kept))
        s.rows.push_back(Placed{0, LeagueRow{std::move(row), p.from, bbs, p.month}});
      // Waiting for 400 rows spares a selection after each small packet and still bounds what is
      // gathered beyond the packet just added.
      if (s.rows.size() >= 4 * kStandingsRows) trim();
      if (p.champion) champion(LeagueRow{*p.champion, p.from, bbs, newest - 1});
    } else if (p.month == newest - 1) {
      if (kept.best_row) champion(LeagueRow{*kept.best_row, p.from, bbs, p.month});
      for (const ScoreRow& row : p.rows) champion(LeagueRow{row, p.from, bbs, p.month});
    }
    auto prev = state.previous.find(addr);
    // The stored best counts only if it is of the month just before the newest, and gives way to a
    // champion named in the member's newest packet.
    if (prev != state.previous.end() && prev->second.month == newest - 1 && !(p.month == newest && p.champion)) {
      champion(named(prev->second));
    }
  }
  trim();
  std::sort(s.rows.begin(), s.rows.end(), by_place);
  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    // Accounts 1250, 900, 900, 300 get places 1, 2, 2, 4: a tie copies the place above, and the
    // next row counts from its index.
    const bool tie = i > 0 && s.rows[i].row.row.account == s.rows[i - 1].row.row.account;
    s.rows[i].place = tie ? s.rows[i - 1].place : static_cast<int>(i) + 1;
  }
  return s;
}

}  // namespace zarn::league
