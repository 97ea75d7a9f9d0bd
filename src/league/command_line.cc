#include "league/command_line.h"

#include <string_view>

namespace zarn::league {
namespace {

constexpr std::string_view kConfigOption = "--league-config";

// The index of the "league" word, or argc when there is none where a league
// command has it.
int league_word(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "league") return i;
    if (arg == kConfigOption) {
      ++i;  // its value, whatever it is
    } else if (!arg.starts_with(std::string(kConfigOption) + "=")) {
      return argc;
    }
  }
  return argc;
}

}  // namespace

bool is_league_command(int argc, char** argv) { return league_word(argc, argv) < argc; }

LeagueArgs parse_league_args(int argc, char** argv) {
  LeagueArgs out;
  const int at = league_word(argc, argv);
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    if (i == at) continue;
    const std::string arg = argv[i];
    if (options_end || arg.empty() || arg[0] != '-') {
      (out.command.empty() ? out.command : out.words.emplace_back()) = arg;
    } else if (arg == "--") {
      options_end = true;
    } else if (arg.rfind(std::string(kConfigOption) + "=", 0) == 0) {
      out.config_path = arg.substr(kConfigOption.size() + 1);
    } else if (arg == kConfigOption) {
      if (i + 1 >= argc) {
        out.error = "option --league-config needs a value";
        return out;
      }
      out.config_path = argv[++i];
    } else if (arg == "--again") {
      out.again = true;
    } else {
      out.error = "unknown argument " + arg;
      return out;
    }
  }
  return out;
}

}  // namespace zarn::league
