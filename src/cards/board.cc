#include "cards/board.h"

#include "cards/board_draw.h"
#include "cards/end_game.h"
#include "cards/shuffle.h"
#include "game/colour_print.h"
#include "game/prompts.h"

namespace zarn {
namespace {

/// The lowest-numbered empty column, or 0.
int first_empty_column(const Board& board) {
  for (int c = 1; c <= kColumns; ++c)
    if (board.column(c).empty()) return c;
  return 0;
}

void draw_top(Game& game, const Board& board, int c) {
  const Column& col = board.column(c);
  if (!col.empty()) drawCard(game, col.top(), slot_row(col.cardCount), column_left(c));
}

/// The table's cursor keys as the keys of the keypad they stand for: left and
/// right move the marker as 4 and 6, up moves a card as 8.
std::string_view keypad_key(std::string_view key) {
  if (key.size() != 2 || key[0] != '\0') return key;
  switch (static_cast<unsigned char>(key[1])) {
    case scan::kLeft:
      return "4";
    case scan::kRight:
      return "6";
    case scan::kUp:
      return "8";
  }
  return key;
}

}  // namespace

void play_cards(Game& game, double& account) {
  CardTable table;
  run_card_table(game, table, account);
}

void run_card_table(Game& game, CardTable& table, double& account) {
  // endGame returns only for another game; N and every other end throw.
  for (;;) {
    startGame(game, table, account);
    playLoop(game, table.board, account);
    endGame(game, table, account);
  }
}

void startGame(Game& game, CardTable& table, double account) {
  game.door.set_activity("card table");
  Board& board = table.board;
  board = Board{};
  drawBoardFrame(game);
  shuffleDeck(game, board);
  if (table.after_shuffle) table.after_shuffle(board.deck);
  // The opening deal leaves the shown count alone: the shuffle already
  // counted these four out.
  for (int c = 1; c <= kColumns; ++c) dealToColumn(game, board, c);
  printColoured(game, TextColour::Yellow, kMarkerRow, marker_column(1), "V");
  showStatus(game, account, game.state.games_left);
  showLegend(game);
}

void playLoop(Game& game, Board& board, double& account) {
  for (;;) {
    // Re-selects bright red and parks the cursor where the last positioned
    // item began.
    printColoured(game, TextColour::Red, game.last_row, game.last_col, "");
    game.echo = false;
    std::string key = key_prompt(game, CursorKeys::kReturned);
    if (!play_key(game, board, account, key)) return;
  }
}

bool play_key(Game& game, Board& board, double& account, std::string_view key) {
  if (board.messageShown) {
    clear_message(game);
    board.messageShown = false;
  }
  key = keypad_key(key);
  if (key == "8") {
    moveCardUp(game, board);
  } else if (key == "D" || key == "d") {
    return false;
  } else if (key == "4") {
    select_column(game, board, -1);
  } else if (key == "6") {
    select_column(game, board, +1);
  } else if (key == " ") {
    if (!board.removalRefused) tryRemove(game, board, account);
  } else if (key == "\r") {
    dealRow(game, board);
  }
  return true;
}

void select_column(Game& game, Board& board, int step) {
  board.removalRefused = false;
  const int old_marker = marker_column(board.selectedColumn);
  board.selectedColumn = (board.selectedColumn - 1 + step + kColumns) % kColumns + 1;
  drawMarker(game, old_marker, board.selectedColumn);
}

bool can_remove(const Board& board, int column) {
  const Column& col = board.column(column);
  if (col.empty()) return false;
  const Card& t = col.top();
  for (int c = 1; c <= kColumns; ++c) {
    if (c == column) continue;
    const Column& other = board.column(c);
    if (!other.empty() && other.top().suit == t.suit && other.top().rank > t.rank) return true;
  }
  return false;
}

void tryRemove(Game& game, Board& board, double& account) {
  const int c = board.selectedColumn;
  Column& col = board.column(c);
  if (col.empty()) return;
  if (!can_remove(board, c)) {
    board.removalRefused = true;
    show_message(game, "CARD CAN'T BE REMOVED!");
    board.messageShown = true;
    return;
  }
  const int old_slot = col.cardCount;
  col.slot(old_slot) = Card{};
  --col.cardCount;
  eraseCard(game, slot_row(old_slot), column_left(c));
  draw_top(game, board, c);
  payForCard(game, account);
}

void moveCardUp(Game& game, Board& board) {
  const int from = board.selectedColumn;
  Column& src = board.column(from);
  const int to = first_empty_column(board);
  if (src.cardCount < 2 || to == 0) return;
  const int old_slot = src.cardCount;
  Card moved = src.slot(old_slot);
  src.slot(old_slot) = Card{};
  --src.cardCount;
  Column& dst = board.column(to);
  dst.slot(1) = moved;
  dst.cardCount = 1;
  eraseCard(game, slot_row(old_slot), column_left(from));
  draw_top(game, board, from);
  drawCard(game, moved, slot_row(1), column_left(to));
}

void dealRow(Game& game, Board& board) {
  bool any_empty = false, any_tall = false;
  for (const Column& col : board.columns) {
    any_empty = any_empty || col.empty();
    any_tall = any_tall || col.cardCount >= 2;
  }
  if (any_empty && any_tall) {
    show_message(game, "HAVE TO MOVE A CARD UP!");
    board.messageShown = true;
    return;
  }
  for (int c = 1; c <= kColumns; ++c) {
    // 52 is a multiple of 4, so the deck only ever runs out at column 1.
    if (!dealToColumn(game, board, c)) {
      printColoured(game, TextColour::Cyan, kCountRow, 7, "ALL CARDS HAVE BEEN DEALT!");
      showLegend(game);
      return;
    }
  }
  board.cardsLeft -= 4;
  show_cards_left(game, board.cardsLeft);
}

void payForCard(Game& game, double& account) {
  account += kCardPayment;
  show_account(game, account);
}

bool dealToColumn(Game& game, Board& board, int column) {
  std::optional<Card> card = board.deck.take();
  if (!card) return false;
  Column& col = board.column(column);
  // Never full: a column is dealt at most 13 times and a moved card lands
  // only in an empty column.
  const int s = col.cardCount + 1;
  col.slot(s) = *card;
  col.cardCount = s;
  drawCard(game, *card, slot_row(s), column_left(column));
  return true;
}

}  // namespace zarn
