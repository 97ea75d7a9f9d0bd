// The call log's line: its format on values, and how each end of a whole
// call (on the fakes) is told in it.
#include "game/call_log_line.h"
#include "records/call_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "game/test_support.h"

namespace zarn::testing {
namespace {

TEST(CallLogLine, FieldsInOrderTheCallerLast) {
  struct Case {
    CallLogEntry entry;
    const char* line;
  };
  const Case cases[] = {
      {{"12-25-2026", "14:08:28", 3, "John Smith", CallEnd::kMenuQuit, 12, " 1500", " 2300", "utf8 80x24"},
       "2026-12-25 14:08:28 | node 3 | menu quit | 12 min | 1500 -> 2300 | utf8 80x24 | John Smith"},
      {{"01-02-2027", "00:00:05", 65535, "Ann", CallEnd::kRunError, 0, "-250", "-250", "cp437 no answer"},
       "2027-01-02 00:00:05 | node 65535 | run-time error | 0 min | -250 -> -250 | cp437 no answer | Ann"},
      // The player file was never read: no account to tell.
      {{"12-25-2026", "09:00:00", 1, "New Caller", CallEnd::kRefused, 1, "", "", "cp437"},
       "2026-12-25 09:00:00 | node 1 | refused | 1 min | - -> - | cp437 | New Caller"},
      // A name cannot start a line of its own, nor move the fields before it.
      {{"12-25-2026", "09:00:00", 2, "Evil\n2026-12-25 | x\x1b[2J", CallEnd::kCarrierLost, 5, " 1", " 2", "cp437"},
       "2026-12-25 09:00:00 | node 2 | carrier lost | 5 min | 1 -> 2 | cp437 | Evil?2026-12-25 | x?[2J"},
      // A date of another shape is kept as it stands; code page 437 stays as it is.
      {{"2026/12/25", "10:00:00", 4, "J\x81rgen", CallEnd::kUnknown, 7, " 0", " 0", "utf8 re-encoded 80x25"},
       "2026/12/25 10:00:00 | node 4 | ended | 7 min | 0 -> 0 | utf8 re-encoded 80x25 | J\x81rgen"},
  };
  for (const Case& c : cases) EXPECT_EQ(call_log_line(c.entry), c.line);
}

TEST(CallLogLine, EveryEndHasWordsOfItsOwn) {
  const CallEnd ends[] = {CallEnd::kMenuQuit,  CallEnd::kEndOfPlay, CallEnd::kIdle,
                          CallEnd::kCarrierLost, CallEnd::kTimeLimit, CallEnd::kSysopKeys,
                          CallEnd::kRunError,  CallEnd::kNoRoom,    CallEnd::kRefused};
  std::set<std::string_view> words;
  for (CallEnd e : ends) words.insert(call_end_text(e));
  EXPECT_EQ(words.size(), std::size(ends));
  EXPECT_EQ(words.count("ended"), 0u) << "kept for a call that named no end";
}

TEST(CallLog, AppendsOneLineACall) {
  ScratchDir dir(kEnterDir);
  dir.put(kCallLogName, "an older line\n");
  std::string err;
  ASSERT_TRUE(append_call_log("league toss | 2 packets", &err)) << err;
  EXPECT_EQ(dir.get(kCallLogName), "an older line\nleague toss | 2 packets\n");
}

// Each way a whole call ends, as its log line tells it: the end, and the
// account found and left (only the ends that save the record move it).
TEST(CallLog, EachEndOfAWholeCall) {
  struct Case {
    const char* name;
    std::function<void(WholeCall&)> setup;
    const char* end;
    const char* accounts;
  };
  const Case cases[] = {
      {"menu", [](WholeCall& c) { c.keys("\r\r4"); }, "menu quit", "1250 -> 1250"},
      {"game idle", [](WholeCall& c) { c.keys("\r", 50000); }, "idle", "1250 -> 1250"},
      {"hang-up",
       [](WholeCall& c) {
         c.keys("\r", 1000);
         c.world.line.carrier_lost_at = c.start_ms + 30000;
       },
       "carrier lost", "1250 -> 1250"},
      {"gone at the start", [](WholeCall& c) { c.world.line.carrier_lost_at = c.start_ms; }, "carrier lost",
       "- -> -"},
      {"time", [](WholeCall& c) { c.keys("\r", 65000); }, "time limit", "1250 -> 1250"},
      {"F10", [](WholeCall& c) { c.f10(5000); }, "sysop keys", "1250 -> 1250"},
      {"Alt-H at the menu",
       [](WholeCall& c) {
         c.keys("\r\r");
         c.world.alt_key(scan::kAltH, 5000);
       },
       "sysop keys", "1250 -> 1250"},
      {"run-time error",
       [](WholeCall& c) {
         std::filesystem::remove("ZARN.txt");
         c.keys("\r\r3");
       },
       "run-time error", "1250 -> 1250"},
      {"ASCII caller", [](WholeCall& c) {
         c.door.session().graphics_text = "0";
         c.keys("\r", 1000);
       },
       "refused", "- -> -"},
      {"ASCII caller who never answers", [](WholeCall& c) { c.door.session().graphics_text = "0"; }, "idle",
       "- -> -"},
  };
  for (const Case& c : cases) {
    ScratchDir dir(kEnterDir);
    seed_usual(dir);
    WholeCall call(remote("JOHN SMITH", std::string(c.name) == "time" ? "3" : "30"));
    c.setup(call);
    ASSERT_TRUE(call.run()) << c.name;
    ASSERT_EQ(log_call(call.door, 7, call.elapsed_ms()), std::nullopt) << c.name;
    const std::string minutes = std::to_string(call.elapsed_ms() / 60000);
    EXPECT_EQ(dir.get(kCallLogName), std::string("2026-12-22 ") + call.world.clock.time_text() + " | node 7 | " +
                                         c.end + " | " + minutes + " min | " + c.accounts + " | cp437 | John Smith\n")
        << c.name;
  }
}

// A new player's first call starts at nothing, and the saved record shows.
TEST(CallLog, NoRoomAndANewPlayer) {
  {
    ScratchDir dir(kEnterDir);
    seed_usual(dir);
    std::string full = quoted("Ann", "12-01-2026", " 700");
    for (int i = 50; i >= 1; --i) full += quoted("Player " + std::to_string(i), "12-10-2026", " 10");
    dir.put("ZARN.dat", full);
    WholeCall call(remote("NEW CALLER"));
    call.keys("\r");
    ASSERT_TRUE(call.run());
    EXPECT_EQ(call.door.outcome().end, CallEnd::kNoRoom);
    EXPECT_EQ(call.door.outcome().account_before, " 0");
  }
  {
    ScratchDir dir(kEnterDir);
    seed_usual(dir);
    WholeCall call(remote("NEW CALLER"));
    call.keys("\r\r\r4");
    ASSERT_TRUE(call.run());
    EXPECT_EQ(call.door.outcome().end, CallEnd::kMenuQuit);
    EXPECT_EQ(call.door.outcome().account_before, " 0");
    EXPECT_EQ(call.door.outcome().account_after, " 0");
  }
}

// The log cannot be written: the call has ended all the same, and the
// sysop reads why on standard error.
TEST(CallLog, AFailureIsALineForStandardError) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  dir.make_dir(kCallLogName);
  WholeCall call;
  call.keys("\r\r4");
  ASSERT_TRUE(call.run());
  EXPECT_EQ(call.status, 0);
  EXPECT_EQ(log_call(call.door, 1, 0), "zarnkrow: the call log was not written: zarnkrow.log: Is a directory\n");
}

}  // namespace
}  // namespace zarn::testing
