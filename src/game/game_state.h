#pragma once
// The game's record of the call, filled once at start-up. The player table
// and the all-time champion belong to it too; the flow keeps them beside it
// (call/flow.h), so that the game's bottom needs nothing of the records.
#include <string>

#include "codec/version.h"
#include "game/exits.h"

namespace zarn {

struct GameState {
  std::string command_line;  ///< the command tail, upper-cased
  int local = 0;             ///< 1 at the console without a caller, or once the carrier is lost
  std::string bbs_name;
  std::string lookup_name;      ///< the caller's name for the player file, "SYSOP" when unknown
  int minutes_left = 0;         ///< counted down once a minute
  std::string connection_text;  ///< "Local" in local mode
  int games_left = 5;           ///< gamesRemaining
  std::string title = "ZARN KROW!";
  std::string version = "Version # " ZARN_VERSION_TEXT;
  std::string ansi_bulletin, ascii_bulletin;
  std::string all_time_name, all_time_score;  ///< the all-time champion read at start-up
  ExitReason exit_reason = ErrorTrap;
};

}  // namespace zarn
