// The start-up's rules on one table: a drop file as the BBS wrote it (read by
// the real reader), the line the sysop named, the console and standard input
// and output in; the line opened, standard error and the exit status out.
#include "door/start_up_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testing/drop_files.h"
#include "testing/scratch_dir.h"

namespace zarn {
namespace {

using testing::lines_file;

constexpr char kPortNote[] =
    "zarnkrow: DOOR.SYS port COM2: using /dev/ttyS1; set DOOR_LINE=stdio where the BBS hands the caller over"
    " on standard input and output\n";
constexpr char kNoLineNoConsole[] = "zarnkrow: this call has no line to the caller and no console";
constexpr char kLocalNoConsole[] = "zarnkrow: local play needs a console (a terminal); none is available.\n";

// A DOOR.SYS on `port`, its other number lines "1".
std::string door_sys(const std::string& port, const std::string& minutes = "60") {
  std::map<int, std::string> set{{1, port}, {2, "38400"}, {10, "Joe Caller"}, {19, minutes}, {20, "GR"}};
  for (int n = 3; n <= 18; ++n) set.emplace(n, "1");
  return lines_file(20, set);
}
std::string door32(int comm_type, int handle) {
  return lines_file(11, {{1, std::to_string(comm_type)},
                         {2, std::to_string(handle)},
                         {3, "38400"},
                         {6, "Joe Caller"},
                         {9, "60"},
                         {10, "1"},
                         {11, "1"}});
}

// The line a plan opens, as a short text: "stdio", "fd:7 telnet",
// "/dev/ttyS1 (port)", "tcp:...", "none"; "no line" when it opens none.
std::string opened(const StartUpPlan& plan) {
  if (!plan.opens_line) return "no line";
  const LineChoice& c = plan.line;
  switch (c.kind) {
    case LineChoice::kNone:
      return "none";
    case LineChoice::kStdio:
      return "stdio";
    case LineChoice::kDescriptor:
      return "fd:" + std::to_string(c.fd) + (c.telnet ? " telnet" : "");
    case LineChoice::kSerial:
      return c.path + (c.from_port ? " (port)" : "");
    case LineChoice::kTcp:
      return c.name;
    case LineChoice::kLost:
      return "lost " + c.name;
  }
  return "?";
}

struct Case {
  const char* what;
  const char* file;        ///< the drop file's name; "" for local play
  std::string bytes;       ///< its bytes
  const char* line_name;   ///< --line or DOOR_LINE
  bool sysop_terminal;     ///< a controlling terminal for the console
  bool stdio_handed_over;  ///< standard input and output open, not /dev/null
  // What the plan says.
  const char* line;
  std::vector<std::string> notes;
  int status_unopened;
  const char* without_console;  ///< the start of its note; "" when the call runs without a console
  const char* port_text = nullptr;
};

TEST(StartUpPlan, EachRuleOfTheStartUp) {
  const std::vector<Case> cases = {
      {"the drop file's port opens that serial device, and the log says so",
       "DOOR.SYS",
       door_sys("COM2:"),
       "",
       true,
       true,
       "/dev/ttyS1 (port)",
       {kPortNote},
       1,
       ""},
      {"a line the sysop names wins over the port",
       "DOOR.SYS",
       door_sys("COM2:"),
       "stdio",
       false,
       true,
       "stdio",
       {},
       1,
       ""},
      {"port 0 and no line named: no line, and without a console nobody could answer",
       "DOOR.SYS",
       door_sys("COM0:"),
       "",
       true,
       true,
       "none",
       {},
       1,
       kNoLineNoConsole},
      {"DOOR32.SYS comm type 0 on standard I/O without a console is the caller there",
       "DOOR32.SYS",
       door32(0, 0),
       "",
       false,
       true,
       "stdio",
       {},
       1,
       "",
       "1"},
      {"DOOR32.SYS comm type 0 with a console is local play at it",
       "DOOR32.SYS",
       door32(0, 0),
       "",
       true,
       true,
       "none",
       {},
       1,
       kNoLineNoConsole,
       "0"},
      {"DOOR32.SYS comm type 0 with standard I/O on /dev/null is no line",
       "DOOR32.SYS",
       door32(0, 0),
       "",
       false,
       false,
       "none",
       {},
       1,
       kNoLineNoConsole},
      {"DOOR32.SYS comm type 0 with a line named takes that line",
       "DOOR32.SYS",
       door32(0, 0),
       "fd:5",
       false,
       true,
       "fd:5",
       {},
       1,
       ""},
      {"DOOR32.SYS telnet handle", "DOOR32.SYS", door32(2, 7), "", true, true, "fd:7 telnet", {}, 1, ""},
      {"a tcp: line that cannot connect ends with status 0: the caller is already gone",
       "DOOR.SYS",
       door_sys("COM1:"),
       "tcp:127.0.0.1:2323",
       true,
       true,
       "tcp:127.0.0.1:2323",
       {},
       0,
       ""},
      {"local play opens no line and needs the console", "", "", "", true, true, "no line", {}, 1, kLocalNoConsole},
      {"a number line with no number is warned about, before the port's note",
       "DOOR.SYS",
       door_sys("COM2:", "lots"),
       "",
       true,
       true,
       "/dev/ttyS1 (port)",
       {"zarnkrow: DOOR.SYS: line 19: \"lots\" is not a number; read as 0\n", kPortNote},
       1,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir dir(testing::kEnterDir);
    if (*c.file) dir.put(c.file, c.bytes);
    StartUpFacts facts{read_drop_file(c.file), c.line_name, c.sysop_terminal, c.stdio_handed_over};
    ASSERT_FALSE(facts.drop.error) << *facts.drop.error;
    const StartUpPlan plan = plan_start_up(facts);
    EXPECT_FALSE(plan.drop_error);
    EXPECT_EQ(opened(plan), c.line);
    EXPECT_EQ(plan.notes, c.notes);
    EXPECT_EQ(plan.status_unopened, c.status_unopened);
    EXPECT_EQ(plan.without_console ? plan.without_console->note.substr(0, std::string(c.without_console).size()) : "",
              c.without_console);
    if (plan.without_console) {
      EXPECT_EQ(plan.without_console->status, 1);
    }
    if (c.port_text) {
      EXPECT_EQ(plan.record.port_text, c.port_text);
    }
  }
}

TEST(StartUpPlan, ADropFileThatCannotBeUsedEndsBeforeAnyLine) {
  testing::ScratchDir dir(testing::kEnterDir);
  dir.put("DOOR.SYS", door_sys("COM1:").substr(0, 20));  // cut off before the caller's name
  for (const char* line_name : {"", "fd:4"}) {
    SCOPED_TRACE(line_name);
    for (const char* file : {"DOOR.SYS", "MISSING.SYS"}) {
      const StartUpPlan plan = plan_start_up({read_drop_file(file), line_name, false, true});
      ASSERT_TRUE(plan.drop_error) << file;
      EXPECT_FALSE(plan.drop_log.empty());
      EXPECT_TRUE(plan.notes.empty());
      EXPECT_FALSE(plan.opens_line);
      // The error is kept off the line the sysop named.
      EXPECT_EQ(plan.line.kind, *line_name ? LineChoice::kDescriptor : LineChoice::kNone);
    }
  }
}

}  // namespace
}  // namespace zarn
