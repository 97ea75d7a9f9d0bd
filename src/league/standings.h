#pragma once
// The league's standings: every row of every member's newest packet of the
// newest month seen, best account first, ties by name (equal accounts share
// a place); last month's league champion; the all-time high.
#include <optional>
#include <vector>

#include "league/config.h"
#include "league/state.h"

namespace zarn::league {

/// The standings hold the best this many rows (the bulletins show them all).
inline constexpr std::size_t kStandingsRows = 100;

struct Placed {
  int place = 0;
  LeagueRow row;
};

struct Standings {
  std::optional<MonthIndex> month;  ///< the newest month seen; empty before any packet
  std::vector<Placed> rows;         ///< the best kStandingsRows
  std::optional<LeagueRow> last_month_champion;
  std::optional<LeagueRow> all_time;
};

/// Last month's league champion is the best of the month before the newest:
/// from a member still in that month, its rows; from a member in the newest
/// month, the champion its monthly reset kept, or the best row of its packet
/// of the month before. The all-time high is the best row or champion of the
/// packets kept (those of the current members), so every member computes it
/// alike from the same packets. Every row is shown under the BBS name that
/// `members` (the hub's signed list) gives its address, never the packet's.
Standings make_standings(const LeagueState& state, const std::vector<Member>& members);

}  // namespace zarn::league
