// Whole calls that fail: the error trap's texts and log line, the files it
// leaves as they were, and a failure inside the trap itself.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <vector>

#include "call/error_trap.h"
#include "call/flow.h"
#include "call/test_support.h"

namespace zarn::testing {
namespace {

const char kNotify[] = "Please notify SYSOP, Program failure in ZARN KROW!";

std::string log_line(int number, const char* time = "10:00:00") {
  return "ZARN KROW! ERROR " + std::to_string(number) + " on " + kToday + " at " + time + "\r\n";
}

TEST(ErrorTrapCall, MissingInstructionsAreFileNotFound) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  dir.remove("ZARN.txt");
  WholeCall call;
  call.keys("\r\r3");
  ASSERT_TRUE(call.run());
  // The three texts on one line, at the cursor, with no colour change.
  EXPECT_NE(call.sent().find(std::string("File not found") + kNotify + "Error  53"), std::string::npos) << call.text();
  EXPECT_TRUE(in_order(call.text(), {"Error  53", "Closing the Door and Returning to Test BBS", "Please Wait..."}));
  EXPECT_EQ(call.text().find("Updating Records"), std::string::npos);
  EXPECT_EQ(dir.get("ZARN.Err"), log_line(53));
  EXPECT_EQ(dir.get("ZARN.dat"), usual_players());
  EXPECT_EQ(call.status, kExitRunError);
  EXPECT_EQ(call.door.run_errors(),
            std::vector<std::string>{"zarnkrow: error 53: ZARN.txt: No such file or directory\n"});
}

TEST(ErrorTrapCall, AnOrdinaryEndHasStatusZeroAndNoReport) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  WholeCall call;
  call.keys("\r\r4");
  ASSERT_TRUE(call.run());
  EXPECT_EQ(call.status, 0);
  EXPECT_TRUE(call.door.run_errors().empty());
}

TEST(ErrorTrapCall, TwoFailingCallsAppendTwoLines) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  dir.remove("ZARN.txt");
  dir.put("ZARN.Err", "an old line\r\n");
  for (int hour : {10, 11}) {
    WholeCall call;
    call.world.clock.set_time(hour, 30, 5);
    call.start_ms = call.world.clock.now_ms;
    call.keys("\r\r3");
    ASSERT_TRUE(call.run());
  }
  EXPECT_EQ(dir.get("ZARN.Err"), "an old line\r\n" + log_line(53, "10:30:05") + log_line(53, "11:30:05"));
}

// Failures found at start-up, before anything of the player file is written.
TEST(ErrorTrapCall, StartUpFilesMissingOrShort) {
  struct Case {
    const char* what;
    const char* file;
    const char* bytes;  // nullptr: the file is removed
    int number;
    const char* text;
    const char* report;  // the line for standard error
  };
  const Case cases[] = {
      {"no configuration", "ZARN.CFG", nullptr, 53, "File not found", "ZARN.CFG: No such file or directory"},
      {"configuration of four lines", "ZARN.CFG", "BBS\r\n2\r\n3\r\nA.ANS\r\n", 62, "",
       "ZARN.CFG: input past end of file (the file is too short)"},
      {"no champion file", "champion.txt", nullptr, 53, "File not found", "champion.txt: No such file or directory"},
      {"champion of two fields", "champion.txt", "\"a\",\"b\"\r\n", 62, "",
       "champion.txt: input past end of file (the file is too short)"},
      {"no player file", "ZARN.dat", nullptr, 53, "File not found", "ZARN.dat: No such file or directory"},
      {"empty player file", "ZARN.dat", "", 62, "", "ZARN.dat: input past end of file (the file is too short)"},
      {"a directory for a configuration", "ZARN.CFG", nullptr, 64, "Bad file name specified",
       "ZARN.CFG: Is a directory"},
  };
  for (const Case& c : cases) {
    ScratchDir dir(kEnterDir);
    seed_usual(dir);
    if (c.bytes)
      dir.put(c.file, c.bytes);
    else
      dir.remove(c.file);
    if (c.number == 64) dir.make_dir(c.file);
    const std::string players_before = dir.get("ZARN.dat");
    WholeCall call;
    call.keys("\r\r4");
    ASSERT_TRUE(call.run()) << c.what;
    EXPECT_NE(call.sent().find(std::string(c.text) + kNotify + "Error  " + std::to_string(c.number)), std::string::npos)
        << c.what << "\n"
        << call.text();
    EXPECT_EQ(dir.get("ZARN.Err"), log_line(c.number)) << c.what;
    EXPECT_EQ(dir.get("ZARN.dat"), players_before) << c.what;
    EXPECT_NE(call.text().find("Closing the Door and Returning to "), std::string::npos) << c.what;
    EXPECT_EQ(call.status, kExitRunError) << c.what;
    EXPECT_EQ(call.door.run_errors(),
              std::vector<std::string>{"zarnkrow: error " + std::to_string(c.number) + ": " + c.report + "\n"})
        << c.what;
  }
}

// A bulletin that cannot be written fails after the player file and the
// champion were saved; the trap's exit then writes nothing more.
TEST(ErrorTrapCall, EmptyBulletinNameIsBadFileNameAfterThePlayerFileWasWritten) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  dir.put("ZARN.CFG", config_file(kTestBbs, kAnsiName, ""));
  WholeCall call;
  call.keys("\r\r4");
  ASSERT_TRUE(call.run());
  EXPECT_TRUE(in_order(call.text(), {"Updating Records...", "Bad file name specified", kNotify, "Error  64",
                                     "Closing the Door and Returning to Test BBS"}))
      << call.text();
  EXPECT_EQ(occurrences(call.text(), "Updating Records..."), 1);
  EXPECT_EQ(dir.get("ZARN.Err"), log_line(64));
  EXPECT_EQ(dir.get("ZARN.dat"), quoted("Ann", "12-01-2026", " 700") + quoted("John Smith", kToday, " 1250") +
                                     quoted("Bob Jones", "12-21-2026", " 400"));
  EXPECT_TRUE(dir.has(kAnsiName));
}

// A rewrite that fails leaves the old file whole: the temporary beside a
// bulletin named with the longest name a directory entry may have cannot
// be made, so the old bulletin stays.
TEST(ErrorTrapCall, FailedRewriteLeavesTheOldBulletin) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  const std::string longest(255, 'B');
  dir.put("ZARN.CFG", config_file(kTestBbs, kAnsiName, longest));
  dir.put(longest, "last week's bulletin\r\n");
  WholeCall call;
  call.keys("\r\r4");
  ASSERT_TRUE(call.run());
  EXPECT_EQ(dir.get(longest), "last week's bulletin\r\n");
  EXPECT_EQ(dir.get("ZARN.Err"), log_line(64));
  EXPECT_NE(dir.get(kAnsiName), "<missing>");
  for (const std::string& name : dir.names()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// The log cannot be written (a directory stands in its place): the second
// failure still ends the call with the closing lines.
TEST(ErrorTrapCall, FailureInsideTheTrapStillEndsWithTheClosingLines) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  dir.remove("ZARN.txt");
  dir.make_dir("ZARN.Err");
  WholeCall call;
  call.keys("\r\r3");
  ASSERT_TRUE(call.run());
  EXPECT_TRUE(in_order(call.text(), {"File not found", kNotify, "Error  53",
                                     "          Closing the Door and Returning to Test BBS", "Please Wait..."}))
      << call.text();
  EXPECT_EQ(dir.get("ZARN.dat"), usual_players());
  EXPECT_TRUE(call.world.line.closed);
  // Both errors reach the BBS's log.
  EXPECT_EQ(call.door.run_errors(),
            (std::vector<std::string>{"zarnkrow: error 53: ZARN.txt: No such file or directory\n",
                                      "zarnkrow: error 64: ZARN.Err: Is a directory\n"}));
  EXPECT_EQ(call.status, kExitRunError);
}

// A carrier lost at the trap's own checkpoints hands the call to the
// carrier-loss end, which saves the record.
TEST(ErrorTrapCall, CarrierLostInTheTrapSavesTheRecord) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  dir.remove("ZARN.txt");
  WholeCall call;
  call.keys("\r\r");
  call.keys("3", 20000);
  call.world.line.carrier_lost_at = call.start_ms + 20000;
  ASSERT_TRUE(call.run());
  EXPECT_TRUE(call.console_showed("Carrier Dropped !!!"));
  EXPECT_TRUE(call.console_showed("Updating Records..."));
  EXPECT_EQ(dir.get("ZARN.dat"), quoted("Ann", "12-01-2026", " 700") + quoted("John Smith", kToday, " 1250") +
                                     quoted("Bob Jones", "12-21-2026", " 400"));
}

// The one end of every call (the game's and the league view's): a run-time
// error is trapped once and the leaving runs with ErrorTrap; a second one,
// met while trapping or after the trap, ends the call at once with the
// closing lines and status 3; nothing loops.
TEST(EndCall, EachErrorTrappedOnceASecondEndsTheCall) {
  const RunError first{kErrFileNotFound, "ZARN.txt", ENOENT};
  const RunError second{kErrDeviceIo, "SCORES.ANS", EIO};
  struct Case {
    const char* what;
    bool play_fails;                 // play raises `first`, else it ends with MenuQuit
    bool log_fails;                  // the trap's own log cannot be written
    std::function<void(int)> raise;  // what the leaving's n-th run raises
    std::vector<ExitReason> leaves;  // the reasons the leaving ran with
    std::size_t reports;             // lines for standard error
    int status;
  };
  const auto never = [](int) {};
  const auto always = [&](int) { throw second; };
  const auto once = [&](int run) {
    if (run == 0) throw second;
  };
  const auto carrier_once = [](int run) {
    if (run == 0) throw ExitRequest{CarrierLost};
  };
  const Case cases[] = {
      {"an ordinary end", false, false, never, {MenuQuit}, 0, 0},
      {"an end met while leaving", false, false, carrier_once, {MenuQuit, CarrierLost}, 0, 0},
      {"an error in play", true, false, never, {ErrorTrap}, 1, kExitRunError},
      {"an error while leaving", false, false, once, {MenuQuit, ErrorTrap}, 1, kExitRunError},
      {"an error while leaving after the trap", true, false, always, {ErrorTrap}, 2, kExitRunError},
      {"an error at every leaving", false, false, always, {MenuQuit, ErrorTrap}, 2, kExitRunError},
      {"an error while trapping", true, true, never, {}, 2, kExitRunError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir(kEnterDir);
    if (c.log_fails) dir.make_dir(kErrorLogName);
    GameWorld w;
    std::vector<ExitReason> leaves;
    int status = -1;
    try {
      end_call(
          w.game,
          [&] {
            if (c.play_fails) throw first;
            return MenuQuit;
          },
          [&](ExitReason reason) {
            leaves.push_back(reason);
            if (leaves.size() > 4) throw CallEnded{-2};  // a loop
            c.raise(static_cast<int>(leaves.size()) - 1);
            closing_lines(w.game);
            w.door.door_exit();
          });
    } catch (const CallEnded& e) {
      status = e.status;
    }
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(leaves, c.leaves);
    EXPECT_EQ(w.door.run_errors().size(), c.reports);
    EXPECT_NE(without_escapes(w.world.line.sent).find("Closing the Door and Returning to Test BBS"), std::string::npos);
    EXPECT_TRUE(w.world.line.closed);
  }
}

TEST(ErrorReportLine, NumberFileAndReason) {
  struct Case {
    RunError error;
    const char* line;
  };
  const Case cases[] = {
      {RunError{kErrPermission, "SCORES.ANS", EACCES}, "zarnkrow: error 70: SCORES.ANS: Permission denied\n"},
      {RunError{kErrOutOfMemory}, "zarnkrow: error 51: (no file): out of memory\n"},
      {RunError{kErrPastEnd, "ZARN.CFG"},
       "zarnkrow: error 62: ZARN.CFG: input past end of file (the file is too short)\n"},
      // A name from the sysop's files never sends control bytes to a terminal.
      {RunError{kErrFileNotFound, "a\x1b[2J\nb", ENOENT}, "zarnkrow: error 53: a?[2J?b: No such file or directory\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_report_line(c.error), c.line);
}

}  // namespace
}  // namespace zarn::testing
