// The score list screen: sorted rows, their columns, and the pause after
// every 21 rows.
#include "call/score_list.h"

#include <gtest/gtest.h>

#include "call/test_support.h"
#include "game/test_support.h"

namespace zarn::testing {
namespace {

// resize also cuts a string longer than n, so the result is n characters either way.
std::string pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// A new table's count already covers the header slot, so raising it before the store puts the
// first player in slot 2; three players leave count at 4.
PlayerTable table_of(const std::vector<PlayerRow>& players) {
  PlayerTable t;
  t.rows[kHeaderSlot] = PlayerRow{"Ann", "12-01-2026", " 700"};
  for (const PlayerRow& p : players) t.rows[static_cast<size_t>(++t.count)] = p;
  return t;
}

// The scores are numbers kept as text. Compared as text, 900 would come ahead of 2500, so the
// expected order also proves a numeric comparison.
TEST(ScoreList, ThreePlayersBestFirst) {
  GameWorld w;
  PlayerTable t = table_of({{"Di", "12-03-2026", " 40"}, {"Cy", "12-02-2026", " 2500"}, {"Bo", "12-01-2026", " 900"}});
  w.type("\r");
  show_score_list(w.game, t);
  const std::string text = without_escapes(w.world.line.sent);
  const std::string hashes(79, '#');
  // Mirrors the columns of a printed row: the name filled to 25, eight blanks, the money filled to
  // 16, then the date.
  auto row = [](const char* pos, const char* name, const char* money, const char* date) {
    return std::string(pos) + pad(name, 25) + std::string(8, ' ') + pad(money, 16) + date + "\r\n";
  };
  EXPECT_TRUE(in_order(text, {hashes + "\r\n", std::string(28, ' ') + "ZARN KROW SCORES\r\n", hashes + "\r\n",
                              "        Name                        Score            Last Played\r\n",
                              row(" 1. ", "Cy", "$2,500", "12-02-2026"), row(" 2. ", "Bo", "$900", "12-01-2026"),
                              row(" 3. ", "Di", "$40", "12-03-2026"), "\r\n", "Press [ENTER] to continue..."}))
      << text;
  // Ann sits in the header slot and is no player of this month, so there must be no fourth row.
  EXPECT_EQ(text.find(" 4. "), std::string::npos);
  EXPECT_EQ(occurrences(text, "Press ["), 1);
  // Only the memory copy is sorted.
  EXPECT_EQ(t.rows[2].name, "Cy");
  EXPECT_EQ(t.rows[4].name, "Di");
}

TEST(ScoreList, PausesAfterEveryTwentyFirstRow) {
  GameWorld w;
  std::vector<PlayerRow> players;
  // Player Pn scores n, so position p shows P(26 - p): position 10 is P16 and position 21 is P5.
  for (int i = 25; i >= 1; --i) players.push_back({"P" + std::to_string(i), "12-01-2026", " " + std::to_string(i)});
  PlayerTable t = table_of(players);
  // One Enter answers the pause after row 21, the other the closing prompt after row 25.
  w.type("\r\r");
  show_score_list(w.game, t);
  const std::string text = without_escapes(w.world.line.sent);
  EXPECT_TRUE(in_order(text, {" 9. P17", "10. P16", "21. P5 ", "Press [", "22. P4 ", "25. P1 ", "Press ["})) << text;
  EXPECT_EQ(occurrences(text, "Press ["), 2);
  EXPECT_EQ(occurrences(text, "ZARN KROW SCORES"), 1) << "the list goes on below, not on a new screen";
}

TEST(ScoreList, EmptyNameShowsNoMoney) {
  GameWorld w;
  PlayerTable t = table_of({{"", "12-01-2026", " 5"}});
  w.type("\r");
  show_score_list(w.game, t);
  const std::string text = without_escapes(w.world.line.sent);
  // The row keeps its position and date, while name, gap and money turn into 25 + 8 + 16 blanks,
  // although the stored score is 5.
  EXPECT_NE(text.find(" 1. " + std::string(25 + 8 + 16, ' ') + "12-01-2026\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace zarn::testing
