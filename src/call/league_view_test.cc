// The league's standings as a door entry: the bulletin each kind of caller
// gets, the pages, the ends of the call, and the player file left alone.
#include "call/league_view.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "call/test_support.h"

namespace zarn::testing {
namespace {

constexpr char kAnsi[] = "\x1b[2J\x1b[1;33m  LEAGUE STANDINGS\r\n 1. Ann    Here BBS   $900\r\n\x1b[0m";
constexpr char kPlain[] = "  LEAGUE STANDINGS\r\n 1. Ann    Here BBS   $900\r\n";

bool run_view(WholeCall& call) {
  return call.run_with([](Door& d, const std::string& tail) { run_league_view(d, tail); });
}

WholeCall& with_graphics(WholeCall& call, const char* graphics) {
  call.door.session().graphics_text = graphics;
  return call;
}

TEST(LeagueView, EachCallerGetsItsBulletinThenEnterAndTheClosingLines) {
  struct Case {
    const char* graphics;
    bool ansi_file, plain_file;
    std::string shown;  // what the caller reads of the standings
  };
  const Case cases[] = {
      {"1", true, true, kAnsi},
      {"1", false, true, kPlain},  // no ANSI bulletin yet: the plain one
      {"0", true, true, kPlain},
      {"0", true, false, kNoStandingsText},  // never ANSI to a plain caller
      {"2", true, true, kPlain},             // AVATAR: the plain one
      {"1", false, false, kNoStandingsText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.graphics) + (c.ansi_file ? " ansi" : "") + (c.plain_file ? " plain" : ""));
    ScratchDir dir(kEnterDir);
    seed_usual(dir);
    if (c.ansi_file) dir.put(kLeagueAnsiBulletin, kAnsi);
    if (c.plain_file) dir.put(kLeagueAsciiBulletin, kPlain);
    WholeCall call;
    with_graphics(call, c.graphics);
    call.keys("\r", 5000);
    ASSERT_TRUE(run_view(call));
    EXPECT_EQ(call.status, 0);
    const std::string& sent = call.sent();
    EXPECT_NE(sent.find(c.shown), std::string::npos) << sent;
    // (AVATAR's colour changes are not ANSI sequences: the texts apart.)
    EXPECT_TRUE(in_order(call.text(), {"Press [", "ENTER", "] to continue...", "          Closing the ",
                                       "Door and Returning to ", "Test BBS", "          Please Wait..."}))
        << call.text();
    // A plain caller's bytes hold no escape sequence at all.
    if (std::string(c.graphics) == "0") {
      EXPECT_EQ(sent.find('\x1b'), std::string::npos) << sent;
    }
    EXPECT_EQ(sent.find("Sorry, you need ANSI"), std::string::npos);
    EXPECT_TRUE(call.world.line.closed);
    EXPECT_EQ(dir.get("ZARN.dat"), usual_players());
    EXPECT_FALSE(dir.has("ZARN.Err"));
  }
}

TEST(LeagueView, ALongBulletinGoesOutAPageAtATime) {
  std::string bulletin;
  for (int n = 1; n <= 45; ++n) bulletin += "row " + std::to_string(n) + "\r\n";
  std::vector<std::string> pages = league_pages(bulletin);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].rfind("row 1\r\n", 0), 0u);
  EXPECT_EQ(pages[1].rfind("row 21\r\n", 0), 0u);
  EXPECT_EQ(pages[2], "row 41\r\nrow 42\r\nrow 43\r\nrow 44\r\nrow 45\r\n");
  EXPECT_EQ(league_pages("no line end"), std::vector<std::string>{"no line end"});
  EXPECT_TRUE(league_pages("").empty());

  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  dir.put(kLeagueAsciiBulletin, bulletin);
  WholeCall call;
  call.keys("\r", 2000);
  call.keys("\r", 4000);
  call.keys("\r", 6000);
  ASSERT_TRUE(run_view(call));
  const std::string text = call.text();
  EXPECT_TRUE(in_order(text, {"row 20\r\n", "] to continue...", "row 21\r\n", "row 40\r\n", "] to continue...",
                              "row 41\r\n", "row 45\r\n", "] to continue...", "Closing the Door"}))
      << text;
  EXPECT_EQ(occurrences(text, "] to continue..."), 3);
  // No Enter before the second page was typed: it waited for the key.
  EXPECT_GE(call.elapsed_ms(), 6000);
}

TEST(LeagueView, TheCallsEndsLeaveThePlayerFileAlone) {
  struct Case {
    const char* what;
    std::function<void(WholeCall&)> act;
    std::string said;
  };
  const Case cases[] = {
      {"no key", [](WholeCall&) {}, "No input in 3 minutes!"},
      {"F10", [](WholeCall& c) { c.f10(3000); }, "Sysop has requested that you return to "},
      {"hang-up", [](WholeCall& c) { c.world.line.carrier_lost_at = c.start_ms + 3000; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir(kEnterDir);
    seed_usual(dir);
    dir.put(kLeagueAsciiBulletin, kPlain);
    WholeCall call;
    c.act(call);
    ASSERT_TRUE(run_view(call));
    EXPECT_EQ(call.status, 0);
    EXPECT_NE(call.text().find(c.said), std::string::npos) << call.text();
    EXPECT_EQ(dir.get("ZARN.dat"), usual_players());
    EXPECT_FALSE(dir.has("ZARN.Err"));
  }
}

TEST(LeagueView, AnUnreadableBulletinIsARunTimeError) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  ASSERT_EQ(mkdir(kLeagueAnsiBulletin, 0755), 0);  // read() of a directory fails
  WholeCall call;
  ASSERT_TRUE(run_view(call));
  EXPECT_EQ(call.status, kExitRunError);
  EXPECT_NE(call.text().find("Please notify SYSOP"), std::string::npos) << call.text();
  EXPECT_NE(call.text().find("Closing the Door"), std::string::npos);
  ASSERT_EQ(call.door.run_errors().size(), 1u);
  EXPECT_NE(call.door.run_errors()[0].find("ZARNLEAG.ANS"), std::string::npos) << call.door.run_errors()[0];
  EXPECT_TRUE(dir.has("ZARN.Err"));
  EXPECT_EQ(dir.get("ZARN.dat"), usual_players());
}

// A second run-time error, met while the first is trapped (its log line
// cannot be written), still ends the call as the game's calls end: both
// errors reported, the closing lines, status 3.
TEST(LeagueView, AFailureInsideTheTrapStillEndsWithTheClosingLines) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  ASSERT_EQ(mkdir(kLeagueAnsiBulletin, 0755), 0);
  dir.make_dir("ZARN.Err");
  WholeCall call;
  ASSERT_TRUE(run_view(call));
  EXPECT_EQ(call.status, kExitRunError);
  EXPECT_TRUE(in_order(
      call.text(), {"Please notify SYSOP", "          Closing the Door and Returning to Test BBS", "Please Wait..."}))
      << call.text();
  ASSERT_EQ(call.door.run_errors().size(), 2u);
  EXPECT_EQ(call.door.run_errors()[1], "zarnkrow: error 64: ZARN.Err: Is a directory\n");
  EXPECT_EQ(call.door.outcome().end, CallEnd::kRunError);
  EXPECT_TRUE(call.world.line.closed);
}

}  // namespace
}  // namespace zarn::testing
