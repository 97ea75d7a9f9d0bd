#pragma once
// The shuffle step of a new game: a fresh deck put through random exchanges
// while a row of dots grows on the board.
#include "cards/deck.h"
#include "game/game_context.h"

namespace zarn {

struct Board;

/// Exchanges per shuffle: a fixed count of random transpositions.
inline constexpr int kShuffleExchanges = 1000;
/// What the deck-count line shows after the shuffle: the opening four are
/// counted out before they are dealt.
inline constexpr int kCardsLeftAfterShuffle = 48;

/// One deck position 1..52 from the generator; values that fall outside, or
/// equal `other`, are drawn again.
int draw_position(Game& game, int other = 0);

/// The shuffle step of a new game: the animation, a fresh deck put through
/// the exchanges, the deck count set to 48 and shown, the animation blanked.
void shuffleDeck(Game& game, Board& board);

}  // namespace zarn
