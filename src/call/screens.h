#pragma once
// The game's own screens outside the card table: the title, the caller's
// statistics and the instructions viewer.
#include <string>

#include "game/game_context.h"

namespace zarn {

/// The statistics screen's figures, taken from the player table by the flow.
struct CallerStats {
  std::string matched_name;
  std::string account_text;                   ///< number text of the account
  std::string last_played;                    ///< empty for a new player
  std::string champion_name, champion_score;  ///< last month's champion (the header row)
};

void show_title_screen(Game& game);
void show_statistics(Game& game, const CallerStats& stats);
/// Shows "ZARN.txt" page by page; a missing or short file is a RunError.
void show_instructions(Game& game, const std::string& path = "ZARN.txt");

}  // namespace zarn
