#include "records/bulletins.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/run_error.h"
#include "testing/checks.h"
#include "testing/scratch_dir.h"

namespace zarn {
namespace {

using testing::error_of;
using testing::without_escapes;

const std::string E = "\x1b";
const std::string P = E + "[7C" + E + "[34;40m" + "\xB2\xB2" + E + "[36;44m";
const std::string V = "\xB3";

std::string sp(int n) { return std::string(n, ' '); }
std::string dashes(int n) { return std::string(n, '\xC4'); }

PlayerTable table_of(std::vector<PlayerRow> rows) {
  PlayerTable t;
  for (PlayerRow& r : rows) t.rows[t.count++] = std::move(r);
  t.count -= 1;
  return t;
}

// Header and three players, already sorted.
PlayerTable three_players() {
  return table_of({{"Old Champ", "03-01-2024", " 3000"},
                   {"Ann", "04-01-2024", " 1250"},
                   {"Bob", "04-02-2024", " 700"},
                   {"Cy", "04-03-2024", " 0"}});
}
const Champion kMax{"Max", "01-01-2020", " 10000"};

// The lines of a text, line ends removed; fails the test on a line not ended by CR LF.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find("\r\n", pos);
    EXPECT_NE(end, std::string::npos) << "unterminated last line";
    if (end == std::string::npos) break;
    out.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

TEST(AnsiBulletin, ThreePlayersByteForByte) {
  std::string expected;
  expected += E + "[2J" + E + "[9C" + E + "[0;1;36;44m" + " \xDA" + dashes(57) + "\xBF \r\n";
  expected += P + " " + V + sp(18) + E + "[37m" + sp(6) + "ZARN KROW" + sp(23) + E + "[36m" + " " + V + " \r\n";
  expected += P + " " + V + sp(26) + E + "[31m" + "Top 10" + sp(24) + E + "[36m" + " " + V + " \r\n";
  expected += P + " \xC3" + dashes(57) + "\xB4 \r\n";
  expected += P + " " + V + sp(17) + E + "[31m* " + E + "[33mLast Months Champion " + E + "[31m*" + sp(15) + E +
              "[36m " + V + " \r\n";
  // "Old Champ" and "$3,000": 15 characters, (50 - 15) / 2 = 17.5 goes to 18, then 49 - 15 - 18.
  expected += P + " " + V + sp(18) + E + "[0;31;47m Old Champ " + E + "[1;34mwith" + E + "[0;31;47m $3,000 " + E +
              "[1;36;44m" + sp(16) + V + " \r\n";
  expected += P + " " + V + sp(17) + E + "[31m* " + E + "[33m All Time Champion   " + E + "[31m*" + sp(15) + E +
              "[36m " + V + " \r\n";
  expected += P + " " + V + sp(20) + E + "[0;31;47m Max " + E + "[1;34mwith" + E + "[0;31;47m $10,000 " + E +
              "[1;36;44m" + sp(19) + V + " \r\n";
  expected += P + " \xC3" + dashes(57) + "\xB4 \r\n";
  expected += P + " " + V + " " + E + "[31m 1. " + E + "[37mAnn" + sp(21) + E + "[33m04-01-2024" + E + "[37m$1,250" +
              sp(10) + E + "[36m  " + V + " \r\n";
  expected += P + " " + V + " " + E + "[31m 2. " + E + "[37mBob" + sp(21) + E + "[33m04-02-2024" + E + "[37m$700" +
              sp(12) + E + "[36m  " + V + " \r\n";
  expected += P + " " + V + " " + E + "[31m 3. " + E + "[37mCy" + sp(22) + E + "[33m04-03-2024" + E + "[37m$0" +
              sp(14) + E + "[36m  " + V + " \r\n";
  for (const char* n : {" 4", " 5", " 6", " 7", " 8", " 9", "10"}) {
    expected += P + " " + V + " " + E + "[31m" + n + ". " + sp(50) + E + "[36m  " + V + " \r\n";
  }
  expected += P + " \xC0" + dashes(57) + "\xD9 \r\n";
  expected += E + "[44m" + E + "[7C" + E + "[34;40m" + std::string(62, '\xB2') + E + "[0m\r\n";
  EXPECT_EQ(ansi_bulletin(three_players(), kMax), expected);
}

TEST(AsciiBulletin, ThreePlayersByteForByte) {
  const std::string eq(40, '='), dash(40, '-');
  std::string expected =
      "           Z A R N  K R O W\r\n"
      "                Top 10\r\n" +
      eq +
      "\r\n"
      "       * Last Months Champion *\r\n"
      // 21 characters: (40 - 21) / 2 - 1 = 8.5 goes to 8.
      "        Old Champ with $3,000\r\n" +
      dash +
      "\r\n"
      " 1. Ann                 $1,250          \r\n"
      " 2. Bob                 $700            \r\n"
      " 3. Cy                  $0              \r\n";
  for (const char* n : {" 4", " 5", " 6", " 7", " 8", " 9", "10"}) expected += std::string(n) + ". " + sp(36) + "\r\n";
  expected += eq + "\r\n";
  EXPECT_EQ(ascii_bulletin(three_players()), expected);
}

TEST(AnsiBulletin, CentresAnnWith700) {
  PlayerTable t = table_of({{"Ann", "04-01-2024", " 700"}});
  const std::vector<std::string> lines = lines_of(ansi_bulletin(t, kMax));
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[5], P + " " + V + sp(22) + E + "[0;31;47m Ann " + E + "[1;34mwith" + E + "[0;31;47m $700 " + E +
                          "[1;36;44m" + sp(20) + V + " ");
}

TEST(AnsiBulletin, EveryBoxLineIsAsWideAsTheBox) {
  // Names up to and past their columns, money texts from "$0" to the longest.
  for (int name_length : {0, 1, 10, 23, 24, 25, 40}) {
    for (const char* score : {" 0", " 12345", " 123456789012"}) {
      const std::string name(name_length, 'n');
      PlayerTable t = table_of({{"H", "01-01-2024", " 5"}, {name, "04-01-2024", score}, {"x", "04-01-2024", score}});
      const std::vector<std::string> lines = lines_of(ansi_bulletin(t, kMax));
      ASSERT_EQ(lines.size(), 21u);
      for (std::size_t i = 1; i < 20; ++i) {
        EXPECT_EQ(without_escapes(lines[i]).size(), 63u) << "line " << i + 1 << " name " << name_length << score;
      }
    }
  }
}

TEST(AnsiBulletin, CentringRoundsHalvesToEven) {
  struct Case {
    int length;  // name plus money
    int before;
    int after;
  };
  const Case cases[] = {{5, 22, 22}, {7, 22, 20}, {9, 20, 20}, {10, 20, 19}, {47, 2, 0},
                        {49, 0, 0},  {50, 0, 0},  {51, 0, 0},  {70, 0, 0}};
  for (const Case& c : cases) {
    // The money "$0" is two of the characters.
    const std::string name(c.length - 2, 'n');
    const std::string line = lines_of(ansi_bulletin(table_of({{name, "d", " 0"}}), kMax))[5];
    const std::string expected = P + " " + V + sp(c.before) + E + "[0;31;47m " + name + " " + E + "[1;34mwith" + E +
                                 "[0;31;47m $0 " + E + "[1;36;44m" + sp(c.after) + V + " ";
    EXPECT_EQ(line, expected) << "length " << c.length;
  }
}

TEST(Bulletins, LongNamesAreCutToTheirColumns) {
  const std::string name = "Bartholomew Fitzgerald-Smythe III";  // 33 characters
  PlayerTable t = table_of({{"H", "d", " 1"}, {name, "04-01-2024", " 5"}});
  const std::string ansi = lines_of(ansi_bulletin(t, kMax))[9];
  EXPECT_NE(ansi.find(E + "[37m" + name.substr(0, 24) + E + "[33m"), std::string::npos);
  const std::string ascii = lines_of(ascii_bulletin(t))[6];
  EXPECT_EQ(ascii, " 1. " + name.substr(0, 20) + "$5" + sp(14));
}

TEST(AsciiBulletin, ChampionTextRoundsHalvesToEvenAndNeverGoesNegative) {
  struct Case {
    int text_length;
    int before;
  };
  const Case cases[] = {{21, 8}, {22, 8}, {23, 8}, {25, 6}, {27, 6}, {38, 0}, {39, 0}, {40, 0}, {60, 0}};
  for (const Case& c : cases) {
    const std::string name(c.text_length - 8, 'n');  // plus " with $0"
    const std::string line = lines_of(ascii_bulletin(table_of({{name, "d", " 0"}})))[4];
    EXPECT_EQ(line, sp(c.before) + name + " with $0") << "length " << c.text_length;
  }
}

TEST(AsciiBulletin, EveryRowIsFortyCharacters) {
  PlayerTable t = table_of({{"H", "d", " 1"}, {std::string(30, 'n'), "d", " 123456789012"}, {"", "d", ""}});
  const std::vector<std::string> lines = lines_of(ascii_bulletin(t));
  ASSERT_EQ(lines.size(), 17u);
  for (std::size_t i = 6; i < 16; ++i) EXPECT_EQ(lines[i].size(), 40u) << i;
}

TEST(ScoreListRow, PadsAndCutsEachPiece) {
  ScoreListRow r = score_list_row(1, "Ann", " 1250", "04-01-2024");
  EXPECT_EQ(r.position, " 1. ");
  EXPECT_EQ(r.name, "Ann" + sp(22));
  EXPECT_EQ(r.money, sp(8) + "$1,250" + sp(10));
  EXPECT_EQ(r.date, "04-01-2024");
  EXPECT_EQ(score_list_row(9, "a", " 0", "").position, " 9. ");
  EXPECT_EQ(score_list_row(10, "a", " 0", "").position, "10. ");
  EXPECT_EQ(score_list_row(100, "a", " 0", "").position, "100. ");
  EXPECT_EQ(score_list_row(2, std::string(30, 'x'), " 0", "").name, std::string(25, 'x'));
  // An empty name shows no money.
  EXPECT_EQ(score_list_row(3, "", " 500", "d").money, sp(24));
}

// A negative account (a hand-edited or damaged player file) reads as one:
// its minus sign before the dollar sign, in every place a score is shown.
TEST(Bulletins, ANegativeScoreIsMinusThenDollars) {
  PlayerTable t = table_of({{"Low", "d", "-250"}, {"Ann", "04-01-2024", "-1250"}});
  const std::vector<std::string> ansi = lines_of(ansi_bulletin(t, Champion{"Max", "d", "-5"}));
  EXPECT_NE(ansi[5].find(" Low " + E + "[1;34mwith" + E + "[0;31;47m -$250 "), std::string::npos) << ansi[5];
  EXPECT_NE(ansi[7].find(" -$5 "), std::string::npos) << ansi[7];
  EXPECT_NE(ansi[9].find(E + "[37m-$1,250" + sp(9) + E + "[36m"), std::string::npos) << ansi[9];
  const std::vector<std::string> ascii = lines_of(ascii_bulletin(t));
  EXPECT_NE(ascii[4].find("Low with -$250"), std::string::npos) << ascii[4];
  EXPECT_EQ(ascii[6], " 1. Ann" + sp(17) + "-$1,250" + sp(9));
  EXPECT_EQ(score_list_row(1, "Ann", "-250", "d").money, sp(8) + "-$250" + sp(11));
}

class WriteBulletins : public ::testing::Test {
 protected:
  testing::ScratchDir dir_;
  PlayerTable table_ = three_players();
};

TEST_F(WriteBulletins, WritesBothFiles) {
  write_bulletins(dir_.path("b.ans"), dir_.path("b.asc"), table_, kMax);
  EXPECT_EQ(dir_.get("b.ans"), ansi_bulletin(table_, kMax));
  EXPECT_EQ(dir_.get("b.asc"), ascii_bulletin(table_));
}

TEST_F(WriteBulletins, NoNamesWritesNothing) {
  write_bulletins("", "", table_, kMax);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path("")));
}

TEST_F(WriteBulletins, AnEmptyOrInvalidNameIs64) {
  EXPECT_EQ(error_of([&] { write_bulletins("", dir_.path("b.asc"), table_, kMax); }), kErrBadFileName);
  EXPECT_EQ(dir_.get("b.asc"), "<missing>");  // the ANSI file comes first
  EXPECT_EQ(error_of([&] { write_bulletins(dir_.path("b.ans"), "", table_, kMax); }), kErrBadFileName);
  EXPECT_EQ(dir_.get("b.ans"), ansi_bulletin(table_, kMax));
  EXPECT_EQ(error_of([&] { write_bulletins(dir_.path(""), dir_.path("b.asc"), table_, kMax); }), kErrBadFileName);
  EXPECT_EQ(error_of([&] { write_bulletins(std::string("b\0.ans", 6), dir_.path("b.asc"), table_, kMax); }),
            kErrBadFileName);
}

}  // namespace
}  // namespace zarn
