#pragma once
// The end of a game: the completion bonus, the play-again question, the
// count of games left in the call and the way out to the exit sequence.
#include "cards/board.h"
#include "game/game_context.h"

namespace zarn {

/// The completion bonus paid into the account.
inline constexpr double kBonus = 5000;

/// True when every column holds exactly one card and at least one deal
/// followed the opening one; the cards themselves do not matter.
bool earns_bonus(const Board& board);

/// After D: pays the bonus when earned and asks whether to play again.
/// Returns when a new game is to start; N clears the screen and throws
/// ExitRequest{GamesDone}.
void endGame(Game& game, CardTable& table, double& account);

}  // namespace zarn
