#include "league/standings.h"

#include <gtest/gtest.h>

#include "codec/money.h"
#include "league/league_bulletins.h"
#include "testing/checks.h"

namespace zarn::league {
namespace {

const MonthIndex kDec = *parse_month("2026-12");

Kept packet(std::uint16_t node, const std::string& bbs, MonthIndex month, std::vector<ScoreRow> rows,
            std::optional<ScoreRow> champion = std::nullopt) {
  Kept k;
  k.packet.from = FtnAddress{1, 1, node, 0};
  k.packet.bbs = bbs;
  k.packet.month = month;
  k.packet.rows = std::move(rows);
  k.packet.champion = std::move(champion);
  return k;
}

TEST(LeagueStandings, BestFirstTiesByNameAndSharedPlaces) {
  LeagueState s;
  accept_packet(s, packet(1, "Hub", kDec, {{900, "-", "Carl"}, {300, "-", "Bob"}}));
  accept_packet(s, packet(2, "Node", kDec, {{900, "-", "Abe"}, {1250, "-", "Ann"}, {-5, "-", "Dan"}}));
  const Standings st = make_standings(s);
  ASSERT_EQ(st.rows.size(), 5u);
  const std::vector<std::pair<int, std::string>> want = {{1, "Ann"}, {2, "Abe"}, {2, "Carl"}, {4, "Bob"}, {5, "Dan"}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(st.rows[i].place, want[i].first) << i;
    EXPECT_EQ(st.rows[i].row.row.name, want[i].second) << i;
  }
  EXPECT_EQ(st.rows[1].row.bbs, "Node");
  EXPECT_EQ(st.all_time->row.name, "Ann");
}

TEST(LeagueStandings, TheNewestMonthAloneAndLastMonthsChampion) {
  LeagueState s;
  // Node 2 is still in November; node 3's reset kept its November best as its champion.
  accept_packet(s, packet(1, "Hub", kDec - 1, {{5000, "-", "Old"}}));
  accept_packet(s, packet(1, "Hub", kDec, {{10, "-", "New"}}));  // hub rolled over: Old is its November best
  accept_packet(s, packet(2, "Node", kDec - 1, {{4000, "-", "Lagging"}}));
  accept_packet(s, packet(3, "Third", kDec, {{20, "-", "Fresh"}}, ScoreRow{6000, "12-01-2026", "Reset"}));
  Standings st = make_standings(s);
  EXPECT_EQ(*st.month, kDec);
  ASSERT_EQ(st.rows.size(), 2u);  // November's rows are not December's standings
  EXPECT_EQ(st.rows[0].row.row.name, "Fresh");
  ASSERT_TRUE(st.last_month_champion);
  EXPECT_EQ(st.last_month_champion->row.name, "Reset");
  EXPECT_EQ(st.all_time->row.name, "Reset");
  // Without node 3, the hub's November best (kept when it rolled over) wins.
  s.packets.erase(FtnAddress{1, 1, 3, 0});
  st = make_standings(s);
  EXPECT_EQ(st.last_month_champion->row.name, "Old");
  EXPECT_EQ(st.last_month_champion->bbs, "Hub");
  // The all-time high stays when its packet is gone.
  EXPECT_EQ(st.all_time->row.name, "Reset");
}

TEST(LeagueStandings, NoPacketsNoMonth) {
  const Standings st = make_standings(LeagueState{});
  EXPECT_FALSE(st.month);
  EXPECT_NE(league_ascii_bulletin("ZKL", st).find("No scores yet"), std::string::npos);
}

TEST(LeagueBulletins, EightyColumnsNamesCutPlacesShown) {
  LeagueState s;
  std::vector<ScoreRow> rows;
  for (int i = 0; i < 120; ++i) rows.push_back({1000 - i, "-", "Player " + std::to_string(i)});
  rows.push_back({-2000000, "-", std::string(30, 'N')});
  Kept k = packet(1, std::string(30, 'B'), kDec, rows);
  accept_packet(s, k);
  const Standings st = make_standings(s);
  const std::string ascii = league_ascii_bulletin("ZKL", st);
  const std::string ansi = league_ansi_bulletin("ZKL", st);
  for (const std::string* text : {&ascii, &ansi}) {
    std::size_t start = 0;
    int lines = 0;
    while (start < text->size()) {
      const std::size_t end = text->find("\r\n", start);
      ASSERT_NE(end, std::string::npos);
      const std::string line = zarn::testing::without_escapes(text->substr(start, end - start));
      EXPECT_LE(line.size(), 80u) << line;
      start = end + 2;
      ++lines;
    }
    EXPECT_GE(lines, kLeagueBulletinRows);
  }
  EXPECT_NE(ascii.find("  1.  Player 0"), std::string::npos);
  EXPECT_NE(ascii.find("100.  Player 99"), std::string::npos);
  EXPECT_EQ(ascii.find("Player 100 "), std::string::npos);
  EXPECT_NE(ascii.find(std::string(25, 'B') + " "), std::string::npos);
  EXPECT_EQ(ascii.find(std::string(26, 'B')), std::string::npos);
  EXPECT_NE(ascii.find("Standings of 2026-12"), std::string::npos);
  EXPECT_EQ(money_text(-2000000), "-$2,000,000");
  EXPECT_EQ(money_text(999), "$999");
  EXPECT_EQ(money_text(1000), "$1,000");
}

}  // namespace
}  // namespace zarn::league
