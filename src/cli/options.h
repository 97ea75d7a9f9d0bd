#pragma once
// The command line: getopt_long over argv and the environment twins of the
// options, read once before anything is opened. Parsing does no I/O: main
// prints what the result says.
#include <optional>
#include <string>

#include "codec/charset.h"

namespace zarn {

/// What the process is asked to do.
enum class RunMode {
  kCall,     ///< a call (or local play): the drop file is the command tail
  kHelp,     ///< usage on standard output, exit 0
  kVersion,  ///< one version line on standard output, exit 0
  kMonitor,  ///< the sysop monitor instead of a call
  kLeague,   ///< the league's standings shown to a caller: the drop file is the command tail
  kBad,      ///< a bad command line: `error` and the usage line, exit 2
};

/// The environment variables that stand in for options.
struct OptionEnvironment {
  const char* door_line = nullptr;     ///< DOOR_LINE
  const char* door_console = nullptr;  ///< DOOR_CONSOLE
  const char* door_charset = nullptr;  ///< DOOR_CHARSET
};

/// The parsed command line, with the environment folded in.
struct Options {
  RunMode mode = RunMode::kCall;
  std::string error;           ///< kBad: what was wrong, one line
  std::string line;            ///< the line's name, as DOOR_LINE takes it; empty when not named
  Charset charset = Charset::kCp437;
  bool ask_charset = false;    ///< "auto": the terminal is asked at start (charset stays cp437 until it answers)
  std::optional<int> node;     ///< --node, 1..65535
  bool console = true;         ///< false for --no-console or DOOR_CONSOLE=none
  /// kMonitor: the call to attach to, a node number or "node-pid" (the name
  /// a second call on a node serves under); none lists the calls.
  std::optional<std::string> monitor;
  std::string command_tail;    ///< the arguments after the options, joined by blanks
};

/// Parses argv (argv[0] the program). Options come before the drop file;
/// "--" ends them. Resets getopt's state, so it may run more than once.
Options parse_options(int argc, char** argv, const OptionEnvironment& env);

/// The usage text for --help: every option and the environment variables.
std::string usage_text();

/// The one line a bad command line gets on standard error (after the error).
std::string usage_line();

/// "zarnkrow " and the program's version.
std::string version_line();

}  // namespace zarn
