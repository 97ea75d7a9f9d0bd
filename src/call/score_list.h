#pragma once
// The score list screen: the month's players, best first, 21 rows a page.
#include "game/game_context.h"
#include "records/player_file.h"

namespace zarn {

/// Sorts the table in memory and shows it, waiting for Enter after every 21
/// rows and at the end.
void show_score_list(Game& game, PlayerTable& table);

}  // namespace zarn
