// The main menu and the exit sequence's score question, through whole calls.
#include <gtest/gtest.h>

#include "call/flow.h"
#include "call/game_init.h"
#include "call/test_support.h"
#include "game/exits.h"

namespace zarn::testing {
namespace {

const std::string kBoxTop = "\xC9" + std::string(27, '\xCD') + "\xBB";
const char kQuestion[] = "Do you wish to see the score's (Y) / N : ";

// "5" and Enter are no choice: the echo at row 17 is blanked from column 52
// and the prompt is printed again, but the box is not redrawn.
TEST(MainMenu, OtherKeysBlankTheAnswerAndAskAgain) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  WholeCall call;
  call.keys("\r\r5\r4");
  ASSERT_TRUE(call.run());
  EXPECT_EQ(occurrences(call.sent(), kBoxTop), 1);
  EXPECT_EQ(occurrences(call.sent(), "\x1b[17;27HEnter "), 3);
  EXPECT_EQ(occurrences(call.sent(), "\x1b[17;52H" + std::string(25, ' ')), 2);
  EXPECT_TRUE(in_order(call.sent(), {"5\r\n", "\x1b[17;52H" + std::string(25, ' '), "\x1b[17;27HEnter "}));

  const std::string asked = pad(std::string(26, ' ') + "Enter  # of your choice:");
  const std::string answered = pad(std::string(26, ' ') + "Enter  # of your choice: 5");
  std::vector<std::string> row17;
  for (const auto& [row, t] : call.console_log)
    if (row == 17) row17.push_back(t);
  auto five = std::find(row17.begin(), row17.end(), answered);
  ASSERT_NE(five, row17.end());
  EXPECT_NE(std::find(five, row17.end(), asked), row17.end()) << "the 5 is blanked";
}

TEST(MainMenu, ScoresTwiceRedrawTheWholeMenuEachTime) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  WholeCall call;
  call.keys("\r\r2\r2\r4");
  ASSERT_TRUE(call.run());
  EXPECT_EQ(occurrences(call.text(), "ZARN KROW SCORES"), 2);
  EXPECT_EQ(occurrences(call.sent(), kBoxTop), 3);
  EXPECT_EQ(occurrences(call.text(), "**  ZARN KROW  **"), 3);
  EXPECT_TRUE(in_order(call.text(), {" 1. John Smith", " 2. Bob Jones", "ZARN KROW SCORES", " 1. John Smith"}));
}

TEST(MainMenu, InstructionsPageByPageThenTheMenu) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  WholeCall call;
  call.keys("\r\r3\r\r4");
  ASSERT_TRUE(call.run());
  EXPECT_TRUE(
      in_order(call.text(), {"HOW TO PLAY\r\n", "Green, with a comma\r\n", "Cyan text\r\n", "\r\n", "Press [ENTER]",
                             "Red text\r\n", "Yellow text\r\n", "Press [ENTER]", "**  ZARN KROW  **"}))
      << call.text();
  EXPECT_EQ(call.text().find("hidden"), std::string::npos);
  EXPECT_EQ(occurrences(call.sent(), kBoxTop), 2);
}

// A call that reaches the end of play straight after its start-up, as the
// card game's N hands over to the exit sequence.
void games_done_after_start_up(Door& door, const std::string& tail) {
  door.door_start();
  Call game_call(door);
  end_call(
      game_call.game,
      [&] {
        game_init(game_call, tail);
        start_up(game_call);
        return GamesDone;
      },
      [&](ExitReason reason) { exit_sequence(game_call, reason); });
}

// The end of play asks about the scores; N says goodbye, anything else
// shows the list before the closing lines.
TEST(ScoreQuestion, AnswerDecidesWhetherTheListIsShown) {
  struct Case {
    const char* answer;
    bool list;
  };
  for (Case c : {Case{"n", false}, Case{"N", false}, Case{"y", true}, Case{"\r", true}}) {
    ScratchDir dir(kEnterDir);
    seed_usual(dir);
    WholeCall call;
    call.keys("\r\r");
    call.keys(c.answer, 1000);
    call.keys("\r", 2000);  // the score list's Enter
    ASSERT_TRUE(call.run_with(games_done_after_start_up));
    const std::string text = call.text();
    EXPECT_TRUE(in_order(text, {"Updating Records...", kQuestion})) << text;
    EXPECT_EQ(text.find("ZARN KROW SCORES") != std::string::npos, c.list) << c.answer;
    EXPECT_EQ(text.find("See you tomorrow...") != std::string::npos, !c.list) << c.answer;
    EXPECT_TRUE(in_order(text, {kQuestion, "Closing the Door and Returning to Test BBS"}));
    EXPECT_EQ(occurrences(text, "Updating Records..."), 1);
  }
}

// No key at the score question: the exit sequence starts again for NoInput,
// writes the same records once more and ends without asking again.
TEST(ScoreQuestion, SilenceRunsTheExitAgainForNoInput) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  WholeCall call;
  call.keys("\r\r");
  ASSERT_TRUE(call.run_with(games_done_after_start_up));
  const std::string text = call.text();
  EXPECT_EQ(call.elapsed_ms(), 180000);
  EXPECT_EQ(occurrences(text, "Updating Records..."), 2);
  EXPECT_EQ(occurrences(text, kQuestion), 1);
  EXPECT_EQ(occurrences(text, "Closing the Door and Returning to Test BBS"), 1);
  EXPECT_TRUE(in_order(text, {kQuestion, "No input in 3 minutes!", "Updating Records...", "Closing the "}));
  EXPECT_EQ(dir.get("ZARN.dat"), quoted("Ann", "12-01-2026", " 700") + quoted("John Smith", kToday, " 1250") +
                                     quoted("Bob Jones", "12-21-2026", " 400"));
}

// The same end reached by playing: menu 1, D to end the game, N not to
// play again. The card game has switched the echo off by then.
TEST(ScoreQuestion, ReachedThroughTheCardGame) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  WholeCall call;
  call.keys("\r\r1");
  call.keys("D", 1000);
  call.keys("N", 2000);
  ASSERT_TRUE(call.run());
  const std::string text = call.text();
  EXPECT_TRUE(in_order(text, {"1\r\n", "Updating Records...", kQuestion, "No input in 3 minutes!",
                              "Updating Records...", "Closing the Door and Returning to Test BBS"}))
      << text;
  EXPECT_EQ(occurrences(text, kQuestion), 1);
  EXPECT_EQ(dir.get("ZARN.dat"), quoted("Ann", "12-01-2026", " 700") + quoted("John Smith", kToday, " 1250") +
                                     quoted("Bob Jones", "12-21-2026", " 400"));
}

}  // namespace
}  // namespace zarn::testing
