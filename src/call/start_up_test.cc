// The gates of a call's start-up, seen through whole calls: the monthly
// reset, the room limit, new players, and the data files as sysops leave them.
#include <gtest/gtest.h>

#include "call/test_support.h"

namespace zarn::testing {
namespace {

// A new month: last month's best (slot 2 of the sorted file) becomes the
// header dated today, every player goes, and the caller starts at 0.
TEST(StartUpCall, NewMonthMakesTheBestPlayerLastMonthsChampion) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  dir.put("ZARN.dat", quoted("Ann", "11-01-2026", " 700") + quoted("Cy", "11-20-2026", " 2500") +
                          quoted("John Smith", "11-21-2026", " 900") + quoted("Di", "11-22-2026", " 40"));
  WholeCall call;
  call.keys("\r");  // title
  call.f10(30000);  // stop at the new-player screen: nothing more is written
  ASSERT_TRUE(call.run());
  EXPECT_EQ(dir.get("ZARN.dat"), quoted("Cy", kToday, " 2500"));
  EXPECT_TRUE(in_order(call.text(), {"                    Your name was not found in the data\r\n",
                                     "                    base so I assume your a new player\r\n",
                                     "                    or a new month has begun.\r\n", "Press [ENTER]"}))
      << call.text();
}

TEST(StartUpCall, NewPlayerStartsAtZeroAndIsSaved) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  WholeCall call(remote("mary ann o'neil"));
  call.keys("\r\r\r4");
  ASSERT_TRUE(call.run());
  EXPECT_TRUE(in_order(call.text(), {"Your name was not found in the data", "Mary Ann O'Neil", "Account = $0",
                                     "Last played Today !!!", "Ann WITH $700"}))
      << call.text();
  EXPECT_EQ(dir.get("ZARN.dat"), usual_players() + quoted("Mary Ann O'Neil", kToday, " 0"));
}

// A name with a double quote cannot stand inside the quoted fields: it is
// stored with an apostrophe, and the next call still finds its row.
TEST(StartUpCall, DoubleQuoteInANameIsStoredAsAnApostrophe) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  {
    WholeCall first(remote("JOE \"ACE\" SMITH"));
    first.keys("\r\r\r4");
    ASSERT_TRUE(first.run());
  }
  const std::string stored = usual_players() + quoted("Joe 'ace' Smith", kToday, " 0");
  ASSERT_EQ(dir.get("ZARN.dat"), stored);
  WholeCall again(remote("JOE \"ACE\" SMITH"));
  again.keys("\r\r4");
  ASSERT_TRUE(again.run());
  EXPECT_EQ(again.text().find("Your name was not found"), std::string::npos);
  EXPECT_NE(again.text().find("Last played " + std::string(kToday)), std::string::npos);
  EXPECT_EQ(dir.get("ZARN.dat"), stored);
}

std::string fifty_players() {
  std::string s = quoted("Ann", "12-01-2026", " 700");
  for (int i = 50; i >= 1; --i) s += quoted("Player " + std::to_string(i), "12-10-2026", " " + std::to_string(i * 10));
  return s;
}

TEST(StartUpCall, FullTableTurnsANewcomerAway) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  dir.put("ZARN.dat", fifty_players());
  WholeCall call(remote("NEW CALLER"));
  call.keys("\r");
  ASSERT_TRUE(call.run());
  EXPECT_TRUE(in_order(call.sent(), {"Sorry, there is no room available in", "this game at the time.",
                                     "Try again later...", "\x1b[2J", "Closing the "}))
      << call.text();
  EXPECT_EQ(call.elapsed_ms(), 0) << "the exit follows without waiting for a key";
  // Gone from the console as soon as the exit sequence clears the screen.
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(call.row(r).find("no room"), std::string::npos) << r;
  EXPECT_EQ(call.text().find("Updating Records"), std::string::npos);
  EXPECT_EQ(dir.get("ZARN.dat"), fifty_players());
}

TEST(StartUpCall, OneOfFiftyPlaysAndIsSaved) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  dir.put("ZARN.dat", fifty_players());
  WholeCall call(remote("PLAYER 7"));
  call.keys("\r\r4");
  ASSERT_TRUE(call.run());
  std::string expected = fifty_players();
  const std::string old_row = quoted("Player 7", "12-10-2026", " 70");
  expected.replace(expected.find(old_row), old_row.size(), quoted("Player 7", kToday, " 70"));
  EXPECT_EQ(dir.get("ZARN.dat"), expected);
}

TEST(StartUpCall, FullTableInANewMonthTakesTheNewcomerIn) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  std::string old = fifty_players();
  old.replace(old.find("12-01-2026"), 10, "11-01-2026");
  dir.put("ZARN.dat", old);
  WholeCall call(remote("NEW CALLER"));
  call.keys("\r\r\r4");
  ASSERT_TRUE(call.run());
  EXPECT_EQ(call.text().find("no room"), std::string::npos);
  EXPECT_EQ(dir.get("ZARN.dat"), quoted("Player 50", kToday, " 500") + quoted("New Caller", kToday, " 0"));
}

// Sysops edit the files on Linux: LF-only lines read the same, and no
// stray line end sticks to the BBS name, which is taken whole, comma and all.
TEST(StartUpCall, DataFilesWithLfLineEnds) {
  auto lf = [](std::string s) {
    std::string out;
    for (char c : s)
      if (c != '\r') out += c;
    return out;
  };
  ScratchDir dir(kEnterDir);
  dir.put("ZARN.CFG", lf(config_file("Joe's BBS, Springfield")));
  dir.put("ZARN.dat", lf(usual_players()));
  dir.put("champion.txt", lf(usual_champion()));
  dir.put("ZARN.txt", lf(usual_instructions()));
  WholeCall call;
  call.keys("\r\r3\r\r4");
  ASSERT_TRUE(call.run());
  EXPECT_TRUE(in_order(call.text(), {"Account = $1,250", "Old Champ WITH $3,000", "HOW TO PLAY\r\n", "Yellow text\r\n",
                                     "Returning to Joe's BBS, Springfield\r\n"}))
      << call.text();
  EXPECT_FALSE(dir.has("ZARN.Err"));
  EXPECT_EQ(dir.get("ZARN.dat"), quoted("Ann", "12-01-2026", " 700") + quoted("John Smith", kToday, " 1250") +
                                     quoted("Bob Jones", "12-21-2026", " 400"));
  EXPECT_TRUE(dir.has(kAnsiName));
}

// Local play reads no configuration, plays as SYSOP with 28 minutes, ends
// with "DOS", and keeps no bulletins rather than failing.
TEST(StartUpCall, LocalPlayNeedsNoConfigurationAndWritesNoBulletins) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  dir.remove("ZARN.CFG");
  WholeCall call(local_player());
  call.keys("\r\r\r4");
  ASSERT_TRUE(call.run());
  EXPECT_TRUE(call.console_showed(" SYSOP"));
  EXPECT_TRUE(call.console_showed("{Local}"));
  EXPECT_TRUE(call.console_showed("Closing the Door and Returning to DOS"));
  EXPECT_EQ(dir.get("ZARN.dat"), usual_players() + quoted("SYSOP", kToday, " 0"));
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"ZARN.dat", "ZARN.txt", "champion.txt"}));
  EXPECT_TRUE(call.sent().empty());
}

// "/LOCAL": no line, but the game takes the call as remote: the
// configuration must exist and the bulletins are written.
TEST(StartUpCall, SlashLocalIsRemoteForTheGame) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  Caller c = local_player();
  c.tail = "/local";
  WholeCall call(c);
  call.keys("\r\r\r4");
  ASSERT_TRUE(call.run());
  EXPECT_TRUE(call.console_showed("Closing the Door and Returning to Test BBS"));
  EXPECT_EQ(dir.get("ZARN.dat"), usual_players() + quoted("SYSOP", kToday, " 0"));
  EXPECT_TRUE(dir.has(kAnsiName));
  EXPECT_TRUE(dir.has(kAsciiName));
}

}  // namespace
}  // namespace zarn::testing
