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
  const Standings st = make_standings(s, {});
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
  Standings st = make_standings(s, {});
  EXPECT_EQ(*st.month, kDec);
  ASSERT_EQ(st.rows.size(), 2u);  // November's rows are not December's standings
  EXPECT_EQ(st.rows[0].row.row.name, "Fresh");
  ASSERT_TRUE(st.last_month_champion);
  EXPECT_EQ(st.last_month_champion->row.name, "Reset");
  EXPECT_EQ(st.all_time->row.name, "Reset");
  // Without node 3, the hub's November best (kept when it rolled over) wins.
  s.packets.erase(FtnAddress{1, 1, 3, 0});
  st = make_standings(s, {});
  EXPECT_EQ(st.last_month_champion->row.name, "Old");
  EXPECT_EQ(st.last_month_champion->bbs, "Hub");
  // The all-time high leaves with its packet: the best of those kept.
  EXPECT_EQ(st.all_time->row.name, "Lagging");
}

// The all-time high is the best row or champion of the packets kept, in
// whatever order they came: a cheater's claim is the high while its packet is
// kept, and leaves with it.
TEST(LeagueStandings, TheAllTimeHighIsTheBestOfThePacketsKept) {
  Kept cheat = packet(2, "Node", kDec, {{10, "-", "Honest"}});
  cheat.packet.all_time = ScoreRow{999'999'999'999'999, "01-01-2026", "Cheater"};
  const Kept hub = packet(1, "Hub", kDec, {{7000, "-", "Hilda"}}, ScoreRow{9000, "11-30-2026", "Nina"});
  LeagueState one;
  LeagueState other;
  accept_packet(one, hub);
  accept_packet(one, cheat);
  accept_packet(other, cheat);
  accept_packet(other, hub);
  EXPECT_EQ(make_standings(one, {}).all_time->row.name, "Cheater");
  EXPECT_EQ(format_state(one), format_state(other));  // the same state, whatever the order
  one.packets.erase(cheat.packet.from);               // the member removed
  const Standings st = make_standings(one, {});
  EXPECT_EQ(st.all_time->row.name, "Nina");
  EXPECT_EQ(st.all_time->bbs, "Hub");
}

// An all-time high an older door kept in league.dat is read and dropped: the
// high is the packets' own.
TEST(LeagueStandings, AnOlderStatesAllTimeLineIsDropped) {
  LeagueState s;
  const std::string text =
      "ZARNKROW LEAGUE STATE 1\nlast-seq 5\nsent-digest -\nlist-digest -\n"
      "alltime 24323 1:1/2 999999999999999 01-01-2026 Cheater\tNode\nend\n";
  std::string err;
  ASSERT_TRUE(parse_state(text, &s, &err)) << err;
  EXPECT_FALSE(make_standings(s, {}).all_time);
  EXPECT_EQ(format_state(s).find("Cheater"), std::string::npos);
}

// Every row, champion and all-time high is shown under the member list's name
// for its address, whatever `bbs` line its packet gives.
TEST(LeagueStandings, RowsShowTheMemberListsNameNeverThePackets) {
  LeagueState s;
  accept_packet(s, packet(1, "Hubbard Hall", kDec - 1, {{50, "-", "Early"}}));
  accept_packet(s, packet(2, "Hubbard Hall", kDec, {{100, "-", "Impostor"}}, ScoreRow{60, "11-30-2026", "Champ"}));
  const std::vector<Member> members = {{{1, 1, 1, 0}, {}, "Hubbard Hall"}, {{1, 1, 2, 0}, {}, "Node Two"}};
  const Standings st = make_standings(s, members);
  ASSERT_EQ(st.rows.size(), 1u);
  EXPECT_EQ(st.rows[0].row.bbs, "Node Two");
  EXPECT_EQ(st.last_month_champion->row.name, "Champ");
  EXPECT_EQ(st.last_month_champion->bbs, "Node Two");
  EXPECT_EQ(st.all_time->bbs, "Node Two");
  EXPECT_EQ(league_ascii_bulletin("ZKL", st).find("Hubbard Hall"), std::string::npos);
}

TEST(LeagueStandings, NoPacketsNoMonth) {
  const Standings st = make_standings(LeagueState{}, {});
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
  const Standings st = make_standings(s, {});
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

// Every amount a packet may carry (15 digits either way) is shown whole, in
// the rows and in the champions' lines, in 80 columns: the BBS's name gives way.
TEST(LeagueBulletins, EveryAmountAPacketMayCarryIsShownWhole) {
  const std::vector<std::int64_t> amounts = {9'999'999'999'999, 10'000'000'000'000, 999'999'999'999'999,
                                             -999'999'999'999'999, -10'000'000'000'000};
  for (std::int64_t amount : amounts) {
    SCOPED_TRACE(amount);
    LeagueState s;
    accept_packet(s, packet(1, std::string(30, 'B'), kDec, {{amount, "-", std::string(30, 'N')}},
                            ScoreRow{amount, "-", std::string(30, 'C')}));
    s.previous[FtnAddress{1, 1, 1, 0}] = LeagueRow{{amount, "-", "Prev"}, FtnAddress{1, 1, 1, 0}, "B", kDec - 1};
    Standings st = make_standings(s, {});
    st.all_time = LeagueRow{{amount, "-", std::string(30, 'A')}, FtnAddress{1, 1, 1, 0}, std::string(30, 'B'), kDec};
    const std::string money = money_text(amount);
    for (const std::string& text : {league_ascii_bulletin("ZKL", st), league_ansi_bulletin("ZKL", st)}) {
      const std::string plain = zarn::testing::without_escapes(text);
      std::size_t start = 0;
      while (start < plain.size()) {
        const std::size_t end = plain.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - start, 80u) << plain.substr(start, end - start);
        start = end + 2;
      }
      // The row, last month's champion and the all-time high.
      EXPECT_EQ(zarn::testing::occurrences(plain, money), 3) << plain;
    }
  }
  EXPECT_EQ(money_text(999'999'999'999'999), "$999,999,999,999,999");
}

}  // namespace
}  // namespace zarn::league
