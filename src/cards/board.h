#pragma once
// One game of the solitaire: the board in memory, its start, the key loop
// and the five commands with the rules they apply and the money they pay.
#include <array>
#include <functional>
#include <string_view>

#include "cards/deck.h"
#include "game/game_context.h"

namespace zarn {

/// Card columns, numbered 1..4 from the left.
inline constexpr int kColumns = 4;
/// Slots per column: the game deals every column 13 times at most, and a
/// card moved up lands only in an empty column, so 13 always suffice.
inline constexpr int kSlots = 13;
/// What every removed card pays into the account.
inline constexpr double kCardPayment = 10;

/// One card column: slots 1..cardCount hold cards, the last one on top.
struct Column {
  std::array<Card, kSlots> slots{};
  int cardCount = 0;

  bool empty() const { return cardCount == 0; }
  /// The card in slot 1..13.
  Card& slot(int s) { return slots[static_cast<size_t>(s - 1)]; }
  const Card& slot(int s) const { return slots[static_cast<size_t>(s - 1)]; }
  /// The uncovered card; only for a column that is not empty.
  const Card& top() const { return slot(cardCount); }
};

/// The game in progress; rebuilt by every startGame.
struct Board {
  Deck deck;
  std::array<Column, kColumns> columns{};
  int selectedColumn = 1;       ///< 1..4, under the marker
  bool removalRefused = false;  ///< SPACE is dead until 4 or 6 clears it
  bool messageShown = false;    ///< a refusal shows in the message area
  int cardsLeft = 0;            ///< the shown deck count

  /// Column 1..4.
  Column& column(int c) { return columns[static_cast<size_t>(c - 1)]; }
  const Column& column(int c) const { return columns[static_cast<size_t>(c - 1)]; }
};

/// The card game of one call: the board of the game in progress and what
/// lives from game to game within the call.
struct CardTable {
  Board board;
  bool bonusShown = false;  ///< the bonus line is on the screen
  /// Runs right after every shuffle, before the opening deal; a seam for
  /// tests that lay out a chosen deck.
  std::function<void(Deck&)> after_shuffle;
};

/// Menu choice 1: games until the caller answers N (ExitRequest GamesDone)
/// or a program-wide end is thrown; the account takes every payment at once.
[[noreturn]] void play_cards(Game& game, double& account);
/// The same on a given table, so a test can choose the decks.
[[noreturn]] void run_card_table(Game& game, CardTable& table, double& account);

/// A new game: board reset, frame, shuffle, opening deal, marker, status, legend.
void startGame(Game& game, CardTable& table, double account);
/// The key loop; returns when the player presses D.
void playLoop(Game& game, Board& board, double& account);
/// One key of the loop after it was read: blanks a showing message, then
/// acts on the key (the cursor keys as 4, 6 and 8). False for D, the end of
/// the game.
bool play_key(Game& game, Board& board, double& account, std::string_view key);

/// True when the selected column's top card may be removed: a strictly
/// higher card of its suit lies on top of another column.
bool can_remove(const Board& board, int column);
/// SPACE: removes the selected top card and pays, or refuses and says so.
void tryRemove(Game& game, Board& board, double& account);
/// "8": the selected top card to the first empty column, if the selected
/// column holds two or more cards.
void moveCardUp(Game& game, Board& board);
/// ENTER: the next four cards, one to each column, unless a column must be
/// filled first or the deck is out.
void dealRow(Game& game, Board& board);
/// "4" and "6": the selection one column left (-1) or right (+1), wrapping.
void select_column(Game& game, Board& board, int step);
/// Ten dollars into the account, and the amount shown again.
void payForCard(Game& game, double& account);
/// The next card onto column 1..4, drawn in place; false when the deck is out.
bool dealToColumn(Game& game, Board& board, int column);

}  // namespace zarn
