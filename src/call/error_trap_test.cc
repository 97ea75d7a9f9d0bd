// The error trap: its texts to the caller and its log line.
#include "call/error_trap.h"

#include <gtest/gtest.h>

#include "call/test_support.h"
#include "game/test_support.h"

namespace zarn::testing {
namespace {

// Runs error_trap on a fresh GameWorld for each number and compares everything sent on the line,
// so a stray colour change or line end between the texts fails the test too.
TEST(ErrorTrap, TextsForEachErrorNumber) {
  struct Case {
    int number;
    const char* what;
  };
  const Case cases[] = {{57, "Comm Port I/O Error"},
                        {64, "Bad file name specified"},
                        {53, "File not found"},
                        {70, "Permission denied"},
                        {62, ""},
                        {75, ""}};
  for (const Case& c : cases) {
    // error_trap appends to its log, so each case needs its own directory for ZARN.Err to hold
    // exactly one line.
    ScratchDir dir(kEnterDir);
    GameWorld w;
    error_trap(w.game, RunError{c.number});
    EXPECT_EQ(w.world.line.sent, std::string(c.what) + "Please notify SYSOP, Program failure in ZARN KROW!Error  " +
                                     std::to_string(c.number))
        << c.number;
    EXPECT_EQ(dir.get("ZARN.Err"), "ZARN KROW! ERROR " + std::to_string(c.number) + " on 12-22-2026 at 10:00:00\r\n");
  }
}

}  // namespace
}  // namespace zarn::testing
