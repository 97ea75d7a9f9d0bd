/*
 * Checks the player table through its whole course: file text is parsed and the caller looked up,
 * the table is changed in memory, then formatted or written and often read back. The first tests
 * work on text alone, built by file_of from rows, so a row at index i of a list lands in slot i +
 * 1. The later ones use a scratch directory, where load, write, monthly reset and record update
 * meet real files. Failures are compared as the numbers that error_of returns, 0 standing for no
 * error.
 */
#include "records/player_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "codec/money.h"
#include "platform/run_error.h"
#include "records/bulletins.h"
#include "records/record_update.h"
#include "records/sequential.h"
#include "testing/checks.h"
#include "testing/other_user.h"
#include "testing/scratch_dir.h"

namespace zarn {
namespace {

using testing::error_of;
namespace fs = std::filesystem;

// April, while kHeader is dated March: a table that starts with kHeader is therefore due for a
// reset, but parsing alone does not make one.
constexpr char kToday[] = "04-15-2024";

// Rows pass through format_quoted_line, so a double quote in a name is already an apostrophe in
// the text. Tests that need a stray quote in the file must write the bytes by hand.
std::string file_of(const std::vector<PlayerRow>& rows) {
  std::string out;
  for (const PlayerRow& r : rows) out += format_quoted_line({r.name, r.date, r.score});
  return out;
}

const PlayerRow kHeader{"Old Champ", "03-01-2024", " 3000"};

// A header and `n` players named P1..Pn with falling scores.
std::vector<PlayerRow> players(int n) {
  std::vector<PlayerRow> rows{kHeader};
  for (int i = 1; i <= n; ++i) {
    // Scores fall from 9999 for P1, so the list is already in the order a sorted save leaves. Pn
    // stands in slot n + 1: P50, with 9950, fills slot 51.
    rows.push_back({"P" + std::to_string(i), "03-10-2024", score_text(10000 - i)});
  }
  return rows;
}

// Starts at slot 2, so the champion in the header is left out.
std::vector<std::string> names(const PlayerTable& t) {
  std::vector<std::string> out;
  for (int s = kFirstPlayerSlot; s <= t.count; ++s) out.push_back(t.rows[s].name);
  return out;
}

TEST(PlayerLookup, IgnoresTheCaseOfLettersAndKeepsTheStoredSpelling) {
  const std::string bytes =
      file_of({kHeader, {"Mary Jones", "04-01-2024", " 40"}, {"John Smith", "04-02-2024", " 1250"}});
  PlayerTable t = parse_player_file(bytes, "john smith", kToday);
  EXPECT_EQ(t.count, 3);
  EXPECT_EQ(t.full, 0);
  EXPECT_EQ(t.matched_name, "John Smith");
  EXPECT_EQ(t.last_played, "04-02-2024");
  EXPECT_EQ(t.account, 1250);
  EXPECT_EQ(t.player_slot, 3);
  // The lookup has already stamped the matched row with today, which is why the earlier date
  // survives only in last_played. Mary's row keeps its own date.
  EXPECT_EQ(t.rows[3].date, kToday);
  EXPECT_EQ(t.rows[2].date, "04-01-2024");
  EXPECT_EQ(t.rows[1].name, "Old Champ");
  EXPECT_NE(format_player_file(t).find("\"John Smith\",\"04-15-2024\",\" 1250\"\r\n"), std::string::npos);
}

TEST(PlayerLookup, LastMatchWinsAndTheHeaderIsNeverTheCaller) {
  // Three rows match the name. Slot 1 is passed over as the header, and of slots 2 and 3 the later
  // one wins, giving 200 and not 100.
  const std::string bytes =
      file_of({{"SYSOP", "03-01-2024", " 9"}, {"Sysop", "04-01-2024", " 100"}, {"SYSOP", "04-02-2024", " 200"}});
  PlayerTable t = parse_player_file(bytes, "SYSOP", kToday);
  EXPECT_EQ(t.player_slot, 3);
  EXPECT_EQ(t.matched_name, "SYSOP");
  EXPECT_EQ(t.account, 200);

  PlayerTable only_header = parse_player_file(file_of({{"SYSOP", "03-01-2024", " 9"}}), "SYSOP", kToday);
  EXPECT_EQ(only_header.count, 1);
  EXPECT_TRUE(only_header.matched_name.empty());
  EXPECT_EQ(only_header.player_slot, 0);
  // The header's date must stay as read: stamping it with today would hide the month change that
  // roll_month looks for.
  EXPECT_EQ(only_header.rows[1].date, "03-01-2024");
}

TEST(PlayerLookup, FoldsOnlyAToZ) {
  // Code page 437: 0x8E is a capital A umlaut, 0x84 the small one.
  const std::string bytes = file_of({kHeader, {"\x8Enne", "04-01-2024", " 5"}});
  // The two umlaut bytes stay different under the fold, so the first lookup finds nobody. The
  // second differs from the stored name only in n and e, which do fold.
  EXPECT_TRUE(parse_player_file(bytes, "\x84nne", kToday).matched_name.empty());
  EXPECT_EQ(parse_player_file(bytes, "\x8ENNE", kToday).matched_name, "\x8Enne");
}

// Control bytes in a caller's name reach the game as "?" (the drop-file
// reader masks them); a row stored with the raw bytes is still the caller's.
TEST(PlayerLookup, ControlBytesInAStoredNameMatchTheirMaskedForm) {
  const std::string bytes = file_of({kHeader, {"Al\x1B[5mX", "04-01-2024", " 40"}});
  PlayerTable t = parse_player_file(bytes, "al?[5mx", kToday);
  EXPECT_EQ(t.matched_name, "Al\x1B[5mX");
  EXPECT_EQ(t.account, 40);
  EXPECT_TRUE(parse_player_file(bytes, "al?[5my", kToday).matched_name.empty());
}

TEST(PlayerFile, ReadsAnyLineEndAndWritesCrLf) {
  const std::string crlf = file_of({kHeader, {"Ann", "04-01-2024", " 700"}, {"Bob", "04-02-2024", " 5"}});
  // The same rows with LF alone and with CR alone; all three forms must come back out as CR LF.
  std::string lf, cr;
  for (char c : crlf) {
    if (c != '\r') lf += c;
    if (c != '\n') cr += c;
  }
  for (const std::string& bytes : {crlf, lf, cr}) {
    PlayerTable t = parse_player_file(bytes, "bob", kToday);
    EXPECT_EQ(names(t), (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(t.rows[3].score, " 5");
    EXPECT_EQ(format_player_file(t),
              "\"Old Champ\",\"03-01-2024\",\" 3000\"\r\n"
              "\"Ann\",\"04-01-2024\",\" 700\"\r\n"
              "\"Bob\",\"04-15-2024\",\" 5\"\r\n");
  }
}

TEST(PlayerFile, TooShortIs62) {
  // The last text has a whole header, but its player record stops after two fields, so asking for
  // the third runs past the end. A cut player row is thus error 62 as well, not a row with an
  // empty score.
  for (const char* bytes :
       {"", "\r\n", "\"Champ\",\"03-01-2024\"\r\n", "\"Champ\",\"03-01-2024\",\" 1\"\r\n\"Ann\",\"04-01-2024\"\r\n"}) {
    EXPECT_EQ(error_of([&] { parse_player_file(bytes, "x", kToday); }), kErrPastEnd) << bytes;
  }
}

TEST(PlayerFile, ShortRecordContinuesOnTheNextLine) {
  // Records are counted in fields, three to a row, not in lines: next_field skips line ends like
  // blanks, so the header's score is taken from the second line and Ann's row still starts in the
  // right place.
  PlayerTable t = parse_player_file("\"C\",\"03-01-2024\"\r\n\" 1\"\r\n\"Ann\",\"d\",\" 2\"\r\n", "ann", kToday);
  EXPECT_EQ(t.rows[1].score, " 1");
  EXPECT_EQ(t.matched_name, "Ann");
}

// Every prefix of a file and any bytes at all give a table or error 62.
TEST(PlayerFile, NeverFailsOtherwiseOnDamagedBytes) {
  // Two damaged rows follow the good ones. In the first, the name ends at the second quote and
  // reads as Jo, the rest up to the comma being dropped. In the second, the first field is "open,"
  // with its comma and the next is b, so the record is one field short and the whole text gives
  // 62.
  const std::string good = file_of(players(5)) + "\"Jo\"e\",\"x\",\" 3\"\r\n\"open,\"a\",\"b\"\r\n";
  for (std::size_t n = 0; n <= good.size(); ++n) {
    int e = error_of([&] { parse_player_file(good.substr(0, n), "p3", kToday); });
    EXPECT_TRUE(e == 0 || e == kErrPastEnd) << n;
  }
  // A fixed seed gives the same byte strings on every run, so a failing round can be repeated.
  std::mt19937 rng(7);
  // The explicit length keeps the NUL in the set; without it the string would end after the
  // Ctrl-Z.
  const std::string alphabet = std::string("\",\r\n \t\x1A\0ab", 11);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(rng() % 80, '\0');
    // About one byte in four is arbitrary; the others come from the set above, so that quotes,
    // separators and end marks are frequent enough to form odd records.
    for (char& c : bytes) c = (rng() % 4 == 0) ? static_cast<char>(rng()) : alphabet[rng() % alphabet.size()];
    int e = error_of([&] {
      PlayerTable t = parse_player_file(bytes, "a", kToday);
      // Whatever was read, it writes back as a file that reads the same rows.
      PlayerTable again = parse_player_file(format_player_file(t), "a", kToday);
      // The count holds because the writer quotes every field: an empty one still reads as a
      // field, and a Ctrl-Z at the end of a score is followed by a quote, so it is not taken for
      // the end mark.
      EXPECT_EQ(again.count, t.count);
    });
    EXPECT_TRUE(e == 0 || e == kErrPastEnd);
  }
}

TEST(RoomLimit, FiftyPlayersFillTheTable) {
  PlayerTable t = parse_player_file(file_of(players(50)), "Newcomer", kToday);
  EXPECT_EQ(t.count, 51);
  EXPECT_EQ(t.full, 1);
  EXPECT_TRUE(no_room(t));

  // A full table turns away only those without a row; P50 in the very last slot still gets in.
  PlayerTable member = parse_player_file(file_of(players(50)), "p50", kToday);
  EXPECT_EQ(member.full, 1);
  EXPECT_FALSE(no_room(member));
  EXPECT_EQ(member.player_slot, 51);

  // 49 players leave room for one more; the flag is only set while reading.
  PlayerTable t49 = parse_player_file(file_of(players(49)), "Newcomer", kToday);
  EXPECT_EQ(t49.full, 0);
  EXPECT_FALSE(no_room(t49));
  create_player(t49, "Newcomer", kToday);
  EXPECT_EQ(t49.count, 51);
  EXPECT_EQ(t49.player_slot, 51);
  // P49 has 10000 - 49 = 9951 and the new row follows it unsorted; creating a player only appends.
  EXPECT_TRUE(
      format_player_file(t49).ends_with("\"P49\",\"03-10-2024\",\" 9951\"\r\n"
                                        "\"Newcomer\",\"04-15-2024\",\" 0\"\r\n"));
}

TEST(RoomLimit, RowsBeyondSlot51AreKept) {
  const std::string bytes = file_of(players(60));
  PlayerTable t = parse_player_file(bytes, "p60", kToday);
  EXPECT_EQ(t.count, 61);
  EXPECT_EQ(t.full, 1);
  EXPECT_EQ(t.player_slot, 61);
  EXPECT_EQ(t.matched_name, "P60");
  EXPECT_TRUE(no_room(parse_player_file(bytes, "Newcomer", kToday)));

  // 20000 beats P1's 9999, so the sort must carry P60 from slot 61 to slot 2 and push the others
  // down by one, P59 ending in slot 61. player_slot has to follow the row.
  t.account = 20000;
  update_caller_row(t, kToday);
  sort_players(t);
  EXPECT_EQ(t.rows[2].name, "P60");
  EXPECT_EQ(t.player_slot, 2);
  EXPECT_EQ(t.rows[61].name, "P59");
  PlayerTable back = parse_player_file(format_player_file(t), "x", kToday);
  EXPECT_EQ(back.count, 61);
  EXPECT_EQ(names(back), names(t));
}

TEST(MonthRollover, BestOfTheOldMonthBecomesTheHeader) {
  // The last write sorted them: 2500, 900, 40.
  const std::string bytes =
      file_of({kHeader, {"Cat", "03-20-2024", " 2500"}, {"Ann", "03-21-2024", " 900"}, {"Bob", "03-22-2024", " 40"}});
  PlayerTable t = parse_player_file(bytes, "ann", kToday);
  ASSERT_EQ(t.matched_name, "Ann");
  // Cat becomes champion for standing in slot 2; the reset relies on the order left by the last
  // save and keeps the score text as it was.
  EXPECT_TRUE(roll_month(t, kToday));
  EXPECT_EQ(t.count, 1);
  EXPECT_EQ(format_player_file(t), "\"Cat\",\"04-15-2024\",\" 2500\"\r\n");
  // The caller's fields must go with the rows, or a later save would look for a row that no longer
  // exists.
  EXPECT_TRUE(t.matched_name.empty());
  EXPECT_TRUE(t.last_played.empty());
  EXPECT_EQ(t.account, 0);
  EXPECT_EQ(t.player_slot, 0);
  EXPECT_TRUE(t.rows[2].name.empty());
  // The caller comes back as a new player.
  create_player(t, "Ann", kToday);
  EXPECT_EQ(t.count, 2);
  EXPECT_EQ(t.rows[2].score, " 0");
}

TEST(MonthRollover, ComparesTheMonthOnly) {
  struct Case {
    const char* header_date;
    const char* today;
    bool reset;
  };
  const Case cases[] = {
      {"04-01-2024", "04-30-2024", false},
      {"04-15-2023", "04-15-2024", false},  // twelve months later: the year is not compared
      {"12-31-2023", "01-01-2024", true},
      {"03-31-2024", "04-01-2024", true},
      {"", "04-01-2024", true},  // an empty date reads as month 0
      {"xx-01-2024", "04-01-2024", true},
      {"4-01-2024", "04-02-2024", false},  // "4-" still reads as 4
  };
  for (const Case& c : cases) {
    // Only the header's date counts, so the player's "d" does no harm.
    PlayerTable t = parse_player_file(file_of({{"C", c.header_date, " 1"}, {"A", "d", " 5"}}), "a", c.today);
    EXPECT_EQ(roll_month(t, c.today), c.reset) << c.header_date << " -> " << c.today;
    EXPECT_EQ(t.count, c.reset ? 1 : 2);
  }
}

TEST(MonthRollover, WithoutPlayersTheHeaderEmpties) {
  PlayerTable t = parse_player_file(file_of({kHeader}), "a", kToday);
  EXPECT_TRUE(roll_month(t, kToday));
  // Slot 2 is an empty row when nobody played, and it is moved up like any other: the old champion
  // is not kept for another month.
  EXPECT_EQ(format_player_file(t), "\"\",\"04-15-2024\",\"\"\r\n");
}

TEST(MonthRollover, AFullTableIsResetBeforeTheRoomGate) {
  PlayerTable t = parse_player_file(file_of(players(60)), "Newcomer", kToday);
  ASSERT_TRUE(no_room(t));
  // The order matters to a newcomer: tested before the reset, the full table would turn them away;
  // after it there is room.
  EXPECT_TRUE(roll_month(t, kToday));
  EXPECT_EQ(t.full, 0);
  EXPECT_FALSE(no_room(t));
  // The rows grown for the long file shrink back to slots 0 to 51, the least a table must have.
  EXPECT_EQ(t.rows.size(), 52u);
  EXPECT_EQ(t.rows[1].name, "P1");
}

TEST(CreatePlayer, StoresAQuoteAsAnApostropheSoTheNextCallFindsTheRow) {
  PlayerTable t = parse_player_file(file_of({kHeader}), "Jo \"Ace\" Smith", kToday);
  create_player(t, "Jo \"Ace\" Smith", kToday);
  EXPECT_EQ(t.matched_name, "Jo 'Ace' Smith");
  EXPECT_EQ(t.account, 0);
  EXPECT_EQ(t.player_slot, 2);
  t.account = 70;
  // The update compares names exactly, so it finds the row only because create_player put the
  // apostrophe form into matched_name too. With the quotes kept there, the 70 would not be stored.
  update_caller_row(t, kToday);
  const std::string bytes = format_player_file(t);
  EXPECT_EQ(bytes.substr(bytes.find("\r\n") + 2), "\"Jo 'Ace' Smith\",\"04-15-2024\",\" 70\"\r\n");

  // The caller still types quotes the next day, in lower case, and the lookup must take both for
  // the stored spelling.
  PlayerTable next = parse_player_file(bytes, "jo \"ace\" smith", "04-16-2024");
  EXPECT_EQ(next.matched_name, "Jo 'Ace' Smith");
  EXPECT_EQ(next.account, 70);
}

TEST(UpdateCallerRow, MatchesTheStoredNameExactly) {
  PlayerTable t = parse_player_file(
      file_of({kHeader, {"ann", "04-01-2024", " 1"}, {"Ann", "04-02-2024", " 2"}, {"Ann", "04-03-2024", " 3"}}),
      "nobody", kToday);
  // Set by hand, since the lookup of "nobody" left it empty. Slot 2 differs in case, slot 3 is the
  // first exact match, and slot 4 stays untouched, unlike in the loader's lookup, where the last
  // match wins.
  t.matched_name = "Ann";
  t.account = 990;
  update_caller_row(t, "04-20-2024");
  EXPECT_EQ(t.rows[2].score, " 1");
  EXPECT_EQ(t.rows[3].score, " 990");
  EXPECT_EQ(t.rows[3].date, "04-20-2024");
  EXPECT_EQ(t.rows[4].score, " 3");

  t.matched_name = "Zed";
  const std::string before = format_player_file(t);
  update_caller_row(t, kToday);
  EXPECT_EQ(format_player_file(t), before);
}

TEST(SortPlayers, DescendingAndStableForEqualScores) {
  PlayerTable t = parse_player_file(file_of({kHeader,
                                             {"A", "d", " 100"},
                                             {"B", "d", " 500"},
                                             {"C", "d", " 100"},
                                             {"D", "d", " 500"},
                                             {"E", "d", ""},
                                             {"F", "d", " 900"},
                                             {"G", "d", "junk"}}),
                                    "x", kToday);
  sort_players(t);
  // B stays before D and A before C, as in the file. The empty score and "junk" rank below 100 and
  // also keep their file order.
  EXPECT_EQ(names(t), (std::vector<std::string>{"F", "B", "D", "A", "C", "E", "G"}));
  EXPECT_EQ(t.rows[1].name, "Old Champ");
}

TEST(SortPlayers, AgreesWithAStableSortOnAnyTable) {
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    std::vector<PlayerRow> rows{kHeader};
    const int n = static_cast<int>(rng() % 60);
    // Only six scores, 0 to 50, for up to 59 rows: ties are plentiful, and the distinct names show
    // when one changes order.
    for (int i = 0; i < n; ++i) rows.push_back({"N" + std::to_string(i), "d", score_text(rng() % 6 * 10)});
    // "x" matches no row, so no date is changed and the two texts can be compared whole.
    PlayerTable t = parse_player_file(file_of(rows), "x", kToday);
    sort_players(t);
    std::stable_sort(rows.begin() + 1, rows.end(), [](const PlayerRow& a, const PlayerRow& b) {
      return score_value(a.score) > score_value(b.score);
    });
    EXPECT_EQ(format_player_file(t), file_of(rows)) << "round " << round;
  }
}

class PlayerFileOnDisk : public ::testing::Test {
 protected:
  // Must be declared before players_, whose initializer calls it; members are initialized in the
  // order of declaration.
  testing::ScratchDir dir_;
  std::string players_ = dir_.path("ZARN.dat");
};

TEST_F(PlayerFileOnDisk, MissingIs53AndEmptyIs62) {
  EXPECT_EQ(error_of([&] { load_player_file(players_, "a", kToday); }), kErrFileNotFound);
  dir_.put("ZARN.dat", "");
  EXPECT_EQ(error_of([&] { load_player_file(players_, "a", kToday); }), kErrPastEnd);
  // The length of 9 carries the NUL into the string; from the bare literal it would end at "ZA"
  // and the name check would have nothing to find.
  EXPECT_EQ(error_of([&] { load_player_file(std::string("ZA\0RN.dat", 9), "a", kToday); }), kErrBadFileName);
}

TEST_F(PlayerFileOnDisk, WritesAndReadsBack) {
  dir_.put("ZARN.dat", file_of(players(3)));
  PlayerTable t = load_player_file(players_, "p2", kToday);
  write_player_file(players_, t);
  EXPECT_EQ(load_player_file(players_, "p2", kToday).rows[3].date, kToday);
}

TEST_F(PlayerFileOnDisk, ReadOnlyFileIs70AndStaysAsItWas) {
  // Root writes every file: the call runs as a user without root's rights.
  const std::string old = file_of(players(2));
  dir_.put("ZARN.dat", old);
  dir_.make_read_only("ZARN.dat");
  // Others may list and enter the directory but not create files in it, so the load works while a
  // replacement cannot be made.
  fs::permissions(dir_.dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  int r = testing::run_as_other_user([&] {
    PlayerTable t = load_player_file(players_, "p1", kToday);
    return error_of([&] { write_player_file(players_, t); });
  });
  if (r == testing::kCannotDropRoot) GTEST_SKIP() << "cannot give up root's rights";
  EXPECT_EQ(r, kErrPermission);
  EXPECT_EQ(dir_.get("ZARN.dat"), old);
}

TEST_F(PlayerFileOnDisk, FailedWriteLeavesTheOldFile) {
  // A name so long that the temporary beside it cannot be made: this fails
  // whatever rights the test runs with.
  const std::string name(250, 'z');
  const std::string old = file_of(players(2));
  // The name itself must still fit: 250 bytes is within the 255 that common file systems allow.
  dir_.put(name, old);
  PlayerTable t = load_player_file(dir_.path(name), "p1", kToday);
  t.account = 99999;
  update_caller_row(t, kToday);
  EXPECT_NE(error_of([&] { write_player_file(dir_.path(name), t); }), 0);
  EXPECT_EQ(dir_.get(name), old);
}

TEST_F(PlayerFileOnDisk, MonthRolloverRewritesTheFileAndLoadsItAgain) {
  dir_.put("ZARN.dat", file_of({kHeader, {"Jo\"e", "03-02-2024", " 800"}, {"Ann", "03-03-2024", " 5"}}));
  PlayerTable t = load_player_file(players_, "ann", kToday);
  EXPECT_TRUE(month_rollover(players_, t, "ann", kToday));
  // Read again under the lock, reset and written as the header alone; the table is then parsed
  // from those same bytes.
  EXPECT_EQ(dir_.get("ZARN.dat"), "\"Jo'e\",\"04-15-2024\",\" 800\"\r\n");
  EXPECT_EQ(t.rows[1].name, "Jo'e");
  EXPECT_EQ(t.count, 1);
  EXPECT_TRUE(t.matched_name.empty());
  // The header now carries April, so the second call returns before it takes the lock.
  EXPECT_FALSE(month_rollover(players_, t, "ann", kToday));
}

class SaveRecords : public PlayerFileOnDisk {
 protected:
  void SetUp() override {
    dir_.put("ZARN.dat", file_of({kHeader, {"Ann", "04-01-2024", " 700"}, {"Bob", "04-02-2024", " 300"}}));
    // LF only, so a rewrite would show.
    dir_.put("champion.txt", "\"Max\",\"01-01-2020\",\" 1000\"\n");
    // The defaults are bare names in the working directory; these paths keep the saves inside the
    // scratch directory.
    files_.players = players_;
    files_.champion = dir_.path("champion.txt");
    files_.ansi_bulletin = dir_.path("ZARN.ANS");
    files_.ascii_bulletin = dir_.path("ZARN.ASC");
    // Loaded after the file is put down, so file_bytes equals what is on disk and the saves below
    // take the plain update, not the merge with another node's rows.
    table_ = load_player_file(players_, "bob", kToday);
    all_time_ = load_champion_file(files_.champion);
  }
  RecordFiles files_;
  PlayerTable table_;
  Champion all_time_;
};

TEST_F(SaveRecords, WritesTheSortedFileAndTheBulletins) {
  // Enough to pass Ann's 700, so Bob moves from slot 3 to slot 2, but not Max's 1000.
  table_.account = 800;
  save_player_records(table_, all_time_, kToday, files_);
  EXPECT_EQ(dir_.get("ZARN.dat"),
            "\"Old Champ\",\"03-01-2024\",\" 3000\"\r\n"
            "\"Bob\",\"04-15-2024\",\" 800\"\r\n"
            "\"Ann\",\"04-01-2024\",\" 700\"\r\n");
  EXPECT_EQ(dir_.get("champion.txt"), "\"Max\",\"01-01-2020\",\" 1000\"\n");
  // The save sorts and stamps table_ itself, so formatting it afterwards must give the very bytes
  // on disk.
  EXPECT_EQ(dir_.get("ZARN.ANS"), ansi_bulletin(table_, all_time_));
  EXPECT_EQ(dir_.get("ZARN.ASC"), ascii_bulletin(table_));
}

TEST_F(SaveRecords, ChampionFileChangesOnlyWhenBeaten) {
  table_.account = 1000;  // equal is not enough
  save_player_records(table_, all_time_, kToday, files_);
  EXPECT_EQ(dir_.get("champion.txt"), "\"Max\",\"01-01-2020\",\" 1000\"\n");
  table_.account = 1001;
  // The first save put its own output into file_bytes, so this one again finds the file unchanged
  // and stores 1001 as the account stands.
  save_player_records(table_, all_time_, kToday, files_);
  EXPECT_EQ(dir_.get("champion.txt"), "\"Bob\",\"04-15-2024\",\" 1001\"\r\n");
  EXPECT_EQ(all_time_.name, "Bob");
  EXPECT_NE(dir_.get("ZARN.ANS").find("Bob "), std::string::npos);
}

TEST_F(SaveRecords, NoBulletinNamesWritesNoBulletins) {
  files_.ansi_bulletin.clear();
  files_.ascii_bulletin.clear();
  table_.account = 5;
  save_player_records(table_, all_time_, kToday, files_);
  EXPECT_EQ(dir_.get("ZARN.ANS"), "<missing>");
  EXPECT_NE(dir_.get("ZARN.dat").find("\"Bob\",\"04-15-2024\",\" 5\""), std::string::npos);
}

TEST_F(SaveRecords, BadBulletinNameFailsAfterThePlayerFileIsSaved) {
  files_.ascii_bulletin.clear();
  table_.account = 5000;
  // The bulletins come last, so an empty name beside a given one stops the save only when the
  // player file and the beaten champion's file are already written.
  EXPECT_EQ(error_of([&] { save_player_records(table_, all_time_, kToday, files_); }), kErrBadFileName);
  EXPECT_NE(dir_.get("ZARN.dat").find("\" 5000\""), std::string::npos);
  EXPECT_EQ(dir_.get("champion.txt"), "\"Bob\",\"04-15-2024\",\" 5000\"\r\n");
}

}  // namespace
}  // namespace zarn
