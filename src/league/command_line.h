#pragma once
// The league commands' command line: `zarnkrow [OPTION]... league COMMAND
// [WORD]... [OPTION]...`, the options anywhere, as GNU programs take them.
#include <string>
#include <vector>

#include "league/config.h"

namespace zarn::league {

struct LeagueArgs {
  std::string command;             ///< the first word after "league"; empty when none
  std::vector<std::string> words;  ///< the words after the command
  std::string config_path = kDefaultConfigName;
  bool again = false;  ///< --again: send even when nothing changed
  std::string error;   ///< a bad command line: what was wrong
};

/// True when the command line is a league command: "league" is its first
/// word, only league options before it (`--league-config=PATH` or
/// `--league-config PATH`).
bool is_league_command(int argc, char** argv);

/// Reads a league command line (is_league_command holds).
LeagueArgs parse_league_args(int argc, char** argv);

}  // namespace zarn::league
