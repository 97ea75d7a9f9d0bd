// Whole calls from the door start to door_exit: the road of one call and the
// ends that save the caller's record and those that do not.
#include <gtest/gtest.h>

#include "call/flow.h"
#include "call/game_init.h"
#include "call/test_support.h"
#include "records/bulletins.h"
#include "records/html_page.h"
#include "records/player_file.h"

namespace zarn::testing {
namespace {

TEST(WholeCall, RoadOfOneCallFromTitleToClosingLines) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  WholeCall call;
  call.keys("\r\r4");  // title, statistics, menu choice 4
  ASSERT_TRUE(call.run());

  const std::string text = call.text();
  EXPECT_TRUE(in_order(text, {"\xDB\xDB",
                              "Press [",
                              "ENTER",
                              "] to continue...",
                              "*** YOUR GAME STATISTICS ***",
                              "John Smith",
                              "Account = $1,250",
                              "Last played 12-20-2026",
                              "*** LAST MONTHS CHAMPION ***",
                              "Ann WITH $700",
                              "*** ALL TIME HIGH SCORE ***",
                              "Old Champ WITH $3,000",
                              "**  ZARN KROW  **",
                              "1.  Play Zarn Krow",
                              "4.  Return To BBS",
                              "Enter ",
                              "#",
                              " of your choice: ",
                              "4\r\n",
                              "Updating Records...",
                              "          Closing the Door and Returning to Test BBS\r\n",
                              "          Please Wait..."}))
      << text;
  // Menu choice 4 never asks about the scores.
  EXPECT_EQ(text.find("Do you wish to see the score's"), std::string::npos);
  EXPECT_EQ(text.find("Your name was not found"), std::string::npos);
  // The console's last picture is the closing line, the line is closed.
  EXPECT_EQ(call.row(5), pad("          Closing the Door and Returning to Test BBS", 80));
  EXPECT_TRUE(call.world.line.closed);

  EXPECT_EQ(dir.get("ZARN.dat"), players_after_john());
  EXPECT_EQ(dir.get("champion.txt"), usual_champion());  // 1250 does not beat 3000
  EXPECT_FALSE(dir.has("ZARN.Err"));
}

TEST(WholeCall, BulletinsAreWrittenByteForByte) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  WholeCall call;
  call.keys("\r\r4");
  ASSERT_TRUE(call.run());

  const std::string blank_row(36, ' ');
  std::string ascii = "           Z A R N  K R O W\r\n                Top 10\r\n" + std::string(40, '=') +
                      "\r\n       * Last Months Champion *\r\n" + std::string(12, ' ') + "Ann with $700\r\n" +
                      std::string(40, '-') + "\r\n";
  ascii += " 1. " + pad("John Smith", 20) + pad("$1,250", 16) + "\r\n";
  ascii += " 2. " + pad("Bob Jones", 20) + pad("$400", 16) + "\r\n";
  for (int n = 3; n <= 9; ++n) ascii += " " + std::to_string(n) + ". " + blank_row + "\r\n";
  ascii += "10. " + blank_row + "\r\n" + std::string(40, '=') + "\r\n";
  EXPECT_EQ(dir.get(kAsciiName), ascii);

  PlayerTable table = parse_player_file(players_after_john(), "", kToday);
  EXPECT_EQ(dir.get(kAnsiName), ansi_bulletin(table, Champion{"Old Champ", "01-02-2020", " 3000"}));
  // The web page of the ANSI bulletin beside it, and no temporary file of
  // the rewrites left behind.
  EXPECT_EQ(dir.get("SCORES.html"), ansi_to_html_page(dir.get(kAnsiName), "SCORES"));
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"SCORES.ANS", "SCORES.ASC", "SCORES.html", "ZARN.CFG", "ZARN.dat",
                                                   "ZARN.txt", "champion.txt"}));
}

// The idle limit counts the minute timer's drops: three drops after the
// prompt began, wherever in the minute it began.
TEST(WholeCall, NoKeyForThreeMinutesEndsOnTheThirdTimerDrop) {
  struct Case {
    int64_t title_key_ms;  // the statistics prompt starts here
    int64_t ends_ms;
  };
  for (Case c : {Case{50000, 180000}, Case{61000, 240000}}) {
    ScratchDir dir(kEnterDir);
    seed_usual(dir);
    WholeCall call;
    call.keys("\r", c.title_key_ms);
    ASSERT_TRUE(call.run());
    EXPECT_EQ(call.elapsed_ms(), c.ends_ms) << c.title_key_ms;
    EXPECT_TRUE(in_order(call.text(), {"*** YOUR GAME STATISTICS ***", "No input in 3 minutes!", "Exiting the game...",
                                       "Updating Records...", "Returning to Test BBS"}));
    EXPECT_EQ(dir.get("ZARN.dat"), players_after_john());
  }
}

TEST(WholeCall, CarrierLostSavesTheRecordWithTodaysDate) {
  struct Case {
    const char* where;
    int64_t title_key_ms;
    int64_t lost_ms;
  };
  // In the title prompt's wait; at the checkpoint that follows the Enter key
  // of the title; while the statistics screen waits for its key.
  for (Case c : {Case{"prompt", 90000, 5000}, Case{"checkpoint", 10000, 10000}, Case{"statistics", 1000, 30000}}) {
    ScratchDir dir(kEnterDir);
    seed_usual(dir);
    WholeCall call;
    call.keys("\r", c.title_key_ms);
    call.world.line.carrier_lost_at = call.start_ms + c.lost_ms;
    ASSERT_TRUE(call.run()) << c.where;
    EXPECT_EQ(call.elapsed_ms(), c.lost_ms) << c.where;
    EXPECT_TRUE(call.console_showed("Carrier Dropped !!!")) << c.where;
    EXPECT_TRUE(call.console_showed("Updating Records...")) << c.where;
    EXPECT_TRUE(call.console_showed("          Closing the Door and Returning to Test BBS")) << c.where;
    EXPECT_EQ(call.text().find("Carrier Dropped"), std::string::npos) << "the line is gone";
    EXPECT_EQ(dir.get("ZARN.dat"), players_after_john()) << c.where;
  }
}

// A carrier gone before the door has started is the door layer's own end:
// the game reads and writes nothing (not even a missing file is noticed).
TEST(WholeCall, CarrierGoneAtTheStartTouchesNoFile) {
  ScratchDir dir(kEnterDir);
  dir.put("ZARN.dat", usual_players());
  WholeCall call;
  call.world.line.carrier_lost_at = call.start_ms;
  ASSERT_TRUE(call.run());
  EXPECT_EQ(dir.names(), std::vector<std::string>{"ZARN.dat"});
  EXPECT_EQ(dir.get("ZARN.dat"), usual_players());
  EXPECT_NE(call.row(25).find("Returning to BBS..."), std::string::npos) << call.row(25);
}

// The game's own carrier test before its start-up: the fast exit tells the
// sysop only, and the player file is neither read nor written.
TEST(WholeCall, FastExitWhenTheCarrierIsGoneBeforeTheGameStarts) {
  ScratchDir dir(kEnterDir);
  dir.put("ZARN.CFG", config_file());
  dir.put("champion.txt", usual_champion());  // no ZARN.dat at all
  WholeCall call;
  ASSERT_TRUE(call.run_with([&call](Door& door, const std::string& tail) {
    door.door_start();
    Call game_call(door);
    game_init(game_call, tail);
    call.world.line.carrier_lost_at = call.world.clock.now_ms;
    start_up(game_call);
  }));
  EXPECT_EQ(call.row(3), pad("Carrier Dropped !!!", 80));
  EXPECT_EQ(call.row(5), pad("Closing the Door and Returning to BBS!", 80));
  EXPECT_EQ(call.row(7), pad("Using fast exit to save data...", 80));
  EXPECT_EQ(call.door.screen().at(3, 1).attr, 12);
  EXPECT_EQ(call.door.screen().at(5, 1).attr, 11);
  EXPECT_EQ(call.door.screen().at(7, 1).attr, 13);
  EXPECT_FALSE(dir.has("ZARN.dat"));
  EXPECT_FALSE(dir.has("ZARN.Err"));
}

// A drop file's minutes far beyond what a counter holds start the game with a
// bounded counter instead of an overflowed one.
TEST(WholeCall, HugeMinutesInTheDropFileAreBounded) {
  for (const char* minutes : {"3000000000", "99999999999", "-99999999999"}) {
    ScratchDir dir(kEnterDir);
    seed_usual(dir);
    WholeCall call(remote("JOHN SMITH", minutes));
    int game_minutes = 0;
    ASSERT_TRUE(call.run_with([&](Door& door, const std::string& tail) {
      door.door_start();
      Call game_call(door);
      game_init(game_call, tail);
      game_minutes = game_call.game.state.minutes_left;
      door.door_exit();
    }));
    EXPECT_GE(game_minutes, -1000000) << minutes;
    EXPECT_LE(game_minutes, 1000000000) << minutes;
  }
}

TEST(WholeCall, GameMinutesRunningOutEndForTimeAndSave) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  WholeCall call(remote("JOHN SMITH", "3"));  // 3 - 2 leaves one game minute
  call.keys("\r", 65000);                     // Enter at the time-limit prompt
  ASSERT_TRUE(call.run());
  EXPECT_EQ(call.elapsed_ms(), 65000);
  EXPECT_TRUE(in_order(call.text(), {"Press [", "Time Limit has been Exceeded!\r\n", "Press [ENTER] to continue...",
                                     "Updating Records...", "Returning to Test BBS"}))
      << call.text();
  EXPECT_EQ(dir.get("ZARN.dat"), players_after_john());
}

// In local play the time limit shows no message, only the Enter prompt. The
// player keeps the menu busy, so the idle limit never comes first.
TEST(WholeCall, LocalTimeLimitShowsOnlyTheEnterPrompt) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  WholeCall call(local_player());
  call.keys("\r", 1000);  // title
  call.keys("\r", 2000);  // new player (SYSOP is not in the file)
  call.keys("\r", 3000);  // statistics
  for (int64_t t = 100000; t <= 1800000; t += 100000) call.keys("x", t);
  ASSERT_TRUE(call.run());
  // 28 minutes, then the key at 1700 s answers the Enter prompt.
  EXPECT_EQ(call.elapsed_ms(), 1700000);
  EXPECT_FALSE(call.console_showed("Time Limit has been Exceeded!"));
  EXPECT_TRUE(call.console_showed("Updating Records..."));
  EXPECT_TRUE(call.console_showed("Closing the Door and Returning to DOS"));
  EXPECT_EQ(dir.get("ZARN.dat"), usual_players() + quoted("SYSOP", kToday, " 0"));
}

TEST(WholeCall, SysopF10DuringTheTitleLeavesThePlayerFileAlone) {
  for (const char* name : {"JOHN SMITH", "NEW CALLER"}) {
    ScratchDir dir(kEnterDir);
    seed_usual(dir);
    WholeCall call(remote(name));
    call.f10(5000);
    call.keys("\r\r\r4", 20000);  // never read
    ASSERT_TRUE(call.run());
    EXPECT_EQ(call.elapsed_ms(), 5000);
    EXPECT_TRUE(in_order(
        call.text(), {"Sysop has requested that you return to Test BBS",
                      "               Closing the Door and Returning to Test BBS", "                    Please Wait...",
                      "          Closing the Door and Returning to Test BBS", "          Please Wait..."}))
        << call.text();
    EXPECT_EQ(call.text().find("Updating Records"), std::string::npos);
    EXPECT_EQ(dir.get("ZARN.dat"), usual_players()) << name;
    EXPECT_FALSE(dir.has(kAnsiName));
  }
}

// Local play whose console goes away ends as a carrier loss does.
TEST(WholeCall, LocalConsoleLostEndsLikeACarrierLoss) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  dir.put("ZARN.dat", usual_players() + quoted("SYSOP", "12-02-2026", " 90"));
  WholeCall call(local_player());
  call.keys("\r");
  call.on_print = [](WholeCall& c) {
    if (c.console_showed("YOUR GAME STATISTICS")) c.world.console.gone = true;
  };
  ASSERT_TRUE(call.run());
  EXPECT_TRUE(call.console_showed("Carrier Dropped !!!"));
  EXPECT_TRUE(call.console_showed("Updating Records..."));
  EXPECT_EQ(dir.get("ZARN.dat"), quoted("Ann", "12-01-2026", " 700") + quoted("John Smith", "12-20-2026", " 1250") +
                                     quoted("Bob Jones", "12-21-2026", " 400") + quoted("SYSOP", kToday, " 90"));
}

}  // namespace
}  // namespace zarn::testing
