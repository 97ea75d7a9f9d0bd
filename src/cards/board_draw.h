#pragma once
// Everything the card game draws, at the fixed places of its screen map:
// the frame and title, the cards, the selection marker, the status lines,
// the deck count and the command legend.
#include <string_view>

#include "cards/deck.h"
#include "game/game_context.h"

namespace zarn {

/// Screen row of the top line of a card in slot 1..13 (rows 4 to 16): each
/// card covers the lower two rows of the one below it.
inline constexpr int slot_row(int slot) { return 3 + slot; }
/// Screen column of the left edge of card column 1..4 (44, 52, 60, 68).
inline constexpr int column_left(int column) { return 44 + 8 * (column - 1); }
/// Screen column of the selection marker over card column 1..4 (46 .. 70).
inline constexpr int marker_column(int column) { return 46 + 8 * (column - 1); }

/// The marker stands in the frame's top bar, above the card columns.
inline constexpr int kMarkerRow = 3;
/// A card is three lines of five characters.
inline constexpr int kCardWidth = 5;
inline constexpr int kCardHeight = 3;
/// The message area of the refusals and the width that blanks it.
inline constexpr int kMessageRow = 20, kMessageCol = 47, kMessageWidth = 24;
/// The deck count after "Cards Remaining in Deck:".
inline constexpr int kCountRow = 13, kCountCol = 32;
/// The account amount and the blank run that goes before it.
inline constexpr int kAccountRow = 8, kAccountCol = 21, kAccountBlankCol = 20, kAccountBlankWidth = 15;
/// The frame's block character (dark shade).
inline constexpr char kShadeBlock = static_cast<char>(178);

/// The text of one card line: 0 face-pad-suit, 1 the centred suit, 2 suit-pad-face.
std::string card_line(const Card& card, int line);

/// Clears the screen and draws the frame with the title on its top bar.
void drawBoardFrame(Game& game);
/// One card in full, its top-left corner at (row, col).
void drawCard(Game& game, const Card& card, int row, int col);
/// Blanks the card area whose top-left corner is at (row, col).
void eraseCard(Game& game, int row, int col);
/// Moves the marker from the old marker column to the selected column 1..4;
/// the old place becomes a blank, not the frame's block.
void drawMarker(Game& game, int old_marker_col, int selected_column);
/// The account, games remaining and the deck-count label.
void showStatus(Game& game, double account, int games_remaining);
/// The four-line command legend (row 18 blanked first).
void showLegend(Game& game);
/// The account amount on the status line, blanked first.
void show_account(Game& game, double account);
/// The amount alone, over whatever stands there.
void print_account(Game& game, double account);
/// The deck count, blanked first.
void show_cards_left(Game& game, int cards_left);
/// A message in the message area.
void show_message(Game& game, std::string_view text);
/// Blanks the message area.
void clear_message(Game& game);

}  // namespace zarn
