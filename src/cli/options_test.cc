#include "cli/options.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "codec/version.h"

namespace zarn {
namespace {

// getopt may permute and write into argv: give it writable copies.
struct Argv {
  explicit Argv(std::initializer_list<const char*> args) {
    words.emplace_back("zarnkrow");
    for (const char* a : args) words.emplace_back(a);
    for (std::string& w : words) ptrs.push_back(w.data());
    ptrs.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words.size()); }
  char** argv() { return ptrs.data(); }
  std::vector<std::string> words;
  std::vector<char*> ptrs;
};

Options parse(std::initializer_list<const char*> args, OptionEnvironment env = {}) {
  Argv a(args);
  return parse_options(a.argc(), a.argv(), env);
}

TEST(Options, ACallTakesTheArgumentsAfterTheOptionsAsItsTail) {
  struct Case {
    std::initializer_list<const char*> args;
    std::string tail;
  };
  const Case cases[] = {
      {{}, ""},
      {{"DOOR.SYS"}, "DOOR.SYS"},
      {{"/LOCAL"}, "/LOCAL"},
      {{"-n", "3", "/bbs/node 3/DOOR.SYS"}, "/bbs/node 3/DOOR.SYS"},
      {{"/bbs/DOOR.SYS", "extra"}, "/bbs/DOOR.SYS extra"},
      // Options stop at the drop file, and "--" ends them.
      {{"DOOR.SYS", "-V"}, "DOOR.SYS -V"},
      {{"--", "-odd-name"}, "-odd-name"},
  };
  for (const Case& c : cases) {
    Options o = parse(c.args);
    EXPECT_EQ(o.mode, RunMode::kCall) << c.tail << ": " << o.error;
    EXPECT_EQ(o.command_tail, c.tail);
  }
}

TEST(Options, EachOptionInItsShortAndLongForm) {
  for (auto args : {std::initializer_list<const char*>{"-l", "fd:5", "-c", "utf8", "-n", "65535", "--no-console", "D"},
                    std::initializer_list<const char*>{"--line=fd:5", "--charset", "utf8", "--node=65535",
                                                       "--no-console", "D"},
                    std::initializer_list<const char*>{"-lfd:5", "-cutf8", "-n65535", "--no-console", "D"}}) {
    Options o = parse(args);
    ASSERT_EQ(o.mode, RunMode::kCall) << o.error;
    EXPECT_EQ(o.line, "fd:5");
    EXPECT_EQ(o.charset, Charset::kUtf8);
    EXPECT_EQ(o.node, 65535);
    EXPECT_FALSE(o.console);
    EXPECT_EQ(o.command_tail, "D");
  }
  EXPECT_EQ(parse({"-h", "DOOR.SYS"}).mode, RunMode::kHelp);
  EXPECT_EQ(parse({"--help"}).mode, RunMode::kHelp);
  EXPECT_EQ(parse({"-V"}).mode, RunMode::kVersion);
  EXPECT_EQ(parse({"--version"}).mode, RunMode::kVersion);
}

TEST(Options, TheOptionWinsOverItsEnvironmentTwin) {
  OptionEnvironment env{"stdio", "none", "utf8"};
  Options from_env = parse({"DOOR.SYS"}, env);
  EXPECT_EQ(from_env.line, "stdio");
  EXPECT_EQ(from_env.charset, Charset::kUtf8);
  EXPECT_FALSE(from_env.console);

  Options both = parse({"--line", "/dev/ttyS1", "-c", "cp437", "DOOR.SYS"}, env);
  EXPECT_EQ(both.line, "/dev/ttyS1");
  EXPECT_EQ(both.charset, Charset::kCp437);

  // Unset and empty variables leave the defaults.
  Options none = parse({"DOOR.SYS"}, OptionEnvironment{"", "", ""});
  EXPECT_EQ(none.line, "");
  EXPECT_EQ(none.charset, Charset::kCp437);
  EXPECT_TRUE(none.console);
  EXPECT_TRUE(parse({"DOOR.SYS"}, OptionEnvironment{nullptr, "tty", nullptr}).console);
}

TEST(Options, AutoAsksTheTerminal) {
  struct Case {
    std::initializer_list<const char*> args;
    const char* env;
    bool ask;
    Charset charset;
  };
  for (const Case& c : {Case{{"--charset=auto", "D"}, nullptr, true, Charset::kCp437},
                        Case{{"-c", "AUTO", "D"}, "utf8", true, Charset::kCp437},
                        Case{{"D"}, "auto", true, Charset::kCp437},
                        Case{{"-c", "utf8", "D"}, "auto", false, Charset::kUtf8},
                        Case{{"-c", "cp437", "D"}, "auto", false, Charset::kCp437}}) {
    Options o = parse(c.args, OptionEnvironment{nullptr, nullptr, c.env});
    ASSERT_EQ(o.mode, RunMode::kCall) << o.error;
    EXPECT_EQ(o.ask_charset, c.ask) << *c.args.begin();
    EXPECT_EQ(o.charset, c.charset) << *c.args.begin();
  }
}

TEST(Options, EveryKindOfLineIsTakenAsWritten) {
  for (const char* line : {"stdio", "fd:3", "fd:0", "tcp:127.0.0.1:2323", "tcp:bbs.example:23", "tcp:[::1]:23",
                           "/dev/ttyS9", "/dev/ttyUSB0"}) {
    EXPECT_EQ(parse({"--line", line, "DOOR.SYS"}).line, line);
    EXPECT_EQ(parse({"DOOR.SYS"}, OptionEnvironment{line, nullptr, nullptr}).line, line);
  }
}

TEST(Options, TheMonitorTakesAnOptionalNode) {
  struct Case {
    std::initializer_list<const char*> args;
    std::optional<std::string> monitor;  // none lists the calls
  };
  const Case cases[] = {
      {{"--monitor"}, std::nullopt},
      {{"--monitor", "7"}, "7"},
      {{"--monitor=12"}, "12"},
      {{"--monitor", "007"}, "7"},  // the socket's name is the number written out
      {{"-n", "2", "--monitor", "65535"}, "65535"},
      {{"--monitor", "3-4567"}, "3-4567"},  // a second call on node 3
      {{"--monitor=3-4567"}, "3-4567"},
      // A call without a node number is named by its process id.
      {{"--monitor", "70000"}, "70000"},
      {{"--monitor=70000"}, "70000"},
      {{"--monitor", "4194304-12"}, "4194304-12"},
  };
  for (const Case& c : cases) {
    Options o = parse(c.args);
    EXPECT_EQ(o.mode, RunMode::kMonitor) << o.error;
    EXPECT_EQ(o.monitor, c.monitor);
  }
}

TEST(Options, LeagueShowsTheStandingsWithTheDropFileAsItsTail) {
  struct Case {
    std::initializer_list<const char*> args;
    std::string tail;
  };
  const Case cases[] = {
      {{"--league", "DOOR.SYS"}, "DOOR.SYS"},
      {{"-n", "3", "--league", "--line=stdio", "/bbs/DOOR32.SYS"}, "/bbs/DOOR32.SYS"},
      {{"--league"}, ""},  // local, at the console
      // After the drop file it is part of the tail, as every option is.
      {{"--league", "DOOR.SYS", "--league"}, "DOOR.SYS --league"},
  };
  for (const Case& c : cases) {
    Options o = parse(c.args);
    EXPECT_EQ(o.mode, RunMode::kLeague) << c.tail << ": " << o.error;
    EXPECT_EQ(o.command_tail, c.tail);
  }
  EXPECT_EQ(parse({"DOOR.SYS", "--league"}).mode, RunMode::kCall);
}

TEST(Options, ABadCommandLineSaysWhatWasWrong) {
  struct Case {
    std::initializer_list<const char*> args;
    OptionEnvironment env;
    const char* error;
  };
  const Case cases[] = {
      {{"--bogus"}, {}, "unknown option --bogus"},
      {{"--bogus=1", "DOOR.SYS"}, {}, "unknown option --bogus"},
      {{"-x"}, {}, "unknown option -x"},
      {{"--help=now"}, {}, "option --help takes no value"},
      {{"--no-console=1"}, {}, "option --no-console takes no value"},
      {{"-l"}, {}, "option -l needs a value"},
      {{"--line"}, {}, "option --line needs a value"},
      {{"--line="}, {}, "--line needs a line, such as stdio"},
      // A line's name that names no line is refused before anything is
      // opened, like a bad character set.
      {{"--line=fd:abc"}, {}, "--line must be stdio, fd:N, tcp:HOST:PORT or a device's absolute path, not \"fd:abc\""},
      {{"-l", "tcp:localhost", "DOOR.SYS"}, {},
       "--line must be stdio, fd:N, tcp:HOST:PORT or a device's absolute path, not \"tcp:localhost\""},
      {{"--line", "ttyS0"}, {}, "--line must be stdio, fd:N, tcp:HOST:PORT or a device's absolute path, not \"ttyS0\""},
      {{"DOOR.SYS"}, {"STDIO", nullptr, nullptr},
       "DOOR_LINE must be stdio, fd:N, tcp:HOST:PORT or a device's absolute path, not \"STDIO\""},
      {{"DOOR.SYS"}, {"stdio ", nullptr, nullptr},
       "DOOR_LINE must be stdio, fd:N, tcp:HOST:PORT or a device's absolute path, not \"stdio \""},
      {{"DOOR.SYS"}, {"tcp:[::1", nullptr, nullptr},
       "DOOR_LINE must be stdio, fd:N, tcp:HOST:PORT or a device's absolute path, not \"tcp:[::1\""},
      {{"DOOR.SYS"}, {"fd:-1", nullptr, nullptr},
       "DOOR_LINE must be stdio, fd:N, tcp:HOST:PORT or a device's absolute path, not \"fd:-1\""},
      {{"-c", "latin1"}, {}, "--charset must be cp437, utf8 or auto, not \"latin1\""},
      {{"--charset="}, {}, "--charset must be cp437, utf8 or auto, not \"\""},
      {{"--charset=utf16"}, {}, "--charset must be cp437, utf8 or auto, not \"utf16\""},
      {{"DOOR.SYS"}, {nullptr, nullptr, "ascii"}, "DOOR_CHARSET must be cp437, utf8 or auto, not \"ascii\""},
      {{"-c", "cp437", "DOOR.SYS"}, {nullptr, nullptr, "ascii"}, "DOOR_CHARSET must be cp437, utf8 or auto, not \"ascii\""},
      {{"-n", "0"}, {}, "--node must be a number from 1 to 65535, not \"0\""},
      {{"-n", "65536"}, {}, "--node must be a number from 1 to 65535, not \"65536\""},
      {{"--node=-1"}, {}, "--node must be a number from 1 to 65535, not \"-1\""},
      {{"--node", "3x"}, {}, "--node must be a number from 1 to 65535, not \"3x\""},
      {{"--node", ""}, {}, "--node must be a number from 1 to 65535, not \"\""},
      {{"--monitor=x"}, {}, "--monitor takes a node number (1 to 65535) or a call's name from the listing, not \"x\""},
      {{"--monitor=0"}, {}, "--monitor takes a node number (1 to 65535) or a call's name from the listing, not \"0\""},
      {{"--monitor=4194305"}, {}, "--monitor takes a node number (1 to 65535) or a call's name from the listing, not \"4194305\""},
      {{"--monitor", "DOOR.SYS"}, {}, "--monitor takes no drop file"},
      {{"--league", "--monitor"}, {}, "--league and --monitor go apart"},
      {{"--monitor=2", "--league"}, {}, "--league and --monitor go apart"},
      {{"--league=1", "DOOR.SYS"}, {}, "option --league takes no value"},
  };
  for (const Case& c : cases) {
    Options o = parse(c.args, c.env);
    EXPECT_EQ(o.mode, RunMode::kBad) << c.error;
    EXPECT_EQ(o.error, c.error);
  }
}

TEST(Options, UsageNamesEveryOptionAndVariable) {
  const std::string usage = usage_text();
  for (const char* word : {"-h, --help", "-V, --version", "-l, --line=LINE", "-c, --charset=SET", "-n, --node=N",
                           "--no-console", "--monitor [NODE]", "--league", "DOOR_LINE", "DOOR_CONSOLE", "DOOR_CHARSET",
                           "ZARN_RUN_DIR", "Exit status", "league keygen", "league send", "league toss",
                           "league status", "--league-config=PATH"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
  for (size_t start = 0, end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
  }
  EXPECT_EQ(usage_line().rfind("Usage: zarnkrow [OPTION]... [DROPFILE]", 0), 0u);
  EXPECT_EQ(version_line(), std::string("zarnkrow ") + kZarnVersion + "\n");
}

}  // namespace
}  // namespace zarn
