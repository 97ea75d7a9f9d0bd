#include "records/champion.h"

#include <gtest/gtest.h>

#include "platform/run_error.h"
#include "records/player_file.h"
#include "testing/checks.h"
#include "testing/scratch_dir.h"

namespace zarn {
namespace {

using testing::error_of;

TEST(ChampionFile, ParsesThreeFields) {
  Champion c = parse_champion("\"Ann Lee\",\"02-11-2024\",\" 12500\"\r\n");
  EXPECT_EQ(c.name, "Ann Lee");
  EXPECT_EQ(c.date, "02-11-2024");
  EXPECT_EQ(c.score, " 12500");
  // The installation's starter file: three empty fields.
  Champion empty = parse_champion("\"\",\"\",\"\"\n");
  EXPECT_EQ(empty.name, "");
  EXPECT_EQ(empty.score, "");
}

TEST(ChampionFile, FewerThanThreeFieldsIs62) {
  for (const char* bytes : {"", "\r\n", "\"Ann\"", "\"Ann\",\"02-11-2024\"\r\n"}) {
    EXPECT_EQ(error_of([&] { parse_champion(bytes); }), kErrPastEnd) << bytes;
  }
}

TEST(ChampionFile, FormatsOneQuotedLine) {
  EXPECT_EQ(format_champion({"Ann Lee", "02-11-2024", " 12500"}), "\"Ann Lee\",\"02-11-2024\",\" 12500\"\r\n");
  EXPECT_EQ(format_champion({"A \"B\"", "d", " 1"}), "\"A 'B'\",\"d\",\" 1\"\r\n");
}

TEST(AllTime, NeedsAStrictlyGreaterScore) {
  const Champion all_time{"Max", "01-01-2020", " 1000"};
  EXPECT_FALSE(beats_all_time(" 1000", all_time));
  EXPECT_FALSE(beats_all_time(" 999", all_time));
  EXPECT_TRUE(beats_all_time(" 1001", all_time));
  EXPECT_TRUE(beats_all_time(" 1", Champion{}));  // an empty score reads 0
  EXPECT_FALSE(beats_all_time("", Champion{}));

  PlayerTable t;
  Champion low{"Neg", "d", "-5"};
  EXPECT_FALSE(update_all_time(t, low));  // only the header: nobody to crown
  t.count = 2;
  t.rows[2] = {"Bob", "04-15-2024", " 1000"};
  Champion c = all_time;
  EXPECT_FALSE(update_all_time(t, c));
  EXPECT_EQ(c.name, "Max");
  t.rows[2].score = " 1500";
  EXPECT_TRUE(update_all_time(t, c));
  EXPECT_EQ(c.name, "Bob");
  EXPECT_EQ(c.date, "04-15-2024");
  EXPECT_EQ(c.score, " 1500");
}

TEST(ChampionFile, OnDisk) {
  testing::ScratchDir dir;
  EXPECT_EQ(error_of([&] { load_champion_file(dir.path("champion.txt")); }), kErrFileNotFound);
  write_champion_file(dir.path("champion.txt"), {"Ann", "02-11-2024", " 5"});
  EXPECT_EQ(dir.get("champion.txt"), "\"Ann\",\"02-11-2024\",\" 5\"\r\n");
  EXPECT_EQ(load_champion_file(dir.path("champion.txt")).name, "Ann");
  dir.put("short.txt", "\"Ann\"\r\n");
  EXPECT_EQ(error_of([&] { load_champion_file(dir.path("short.txt")); }), kErrPastEnd);
}

}  // namespace
}  // namespace zarn
