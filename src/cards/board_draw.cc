/*
 * Paints the card table: frame, cards, column marker, status lines, legend and messages. Nothing
 * here changes the board; callers pass in what to show and where. After the frame has cleared the
 * screen, each change is painted over what stands there, so old text has to be blanked where the
 * new may be shorter. The order of prints also matters because the key loop parks the cursor where
 * the last positioned item began.
 */
#include "cards/board_draw.h"

#include <string>

#include "codec/money.h"
#include "game/colour_print.h"
#include "term/output.h"

namespace zarn {
namespace {

constexpr int kFrameLines = 22;
constexpr int kFrameWidth = 78;

/// Line 1..22 of the frame: solid bars at the top and bottom, a bar under
/// the left panel on line 5, otherwise the borders and the divider.
std::string frame_line(int line) {
  const std::string block2(2, kShadeBlock);
  if (line == 1 || line == kFrameLines) return std::string(kFrameWidth, kShadeBlock);
  // Both forms come to 78 characters: 39 + 37 + 2 here, 2 + 35 + 2 + 37 + 2 below. The 39 blocks
  // span the left border, the panel and the divider.
  if (line == 5) return std::string(39, kShadeBlock) + std::string(37, ' ') + block2;
  return block2 + std::string(35, ' ') + block2 + std::string(37, ' ') + block2;
}

struct LegendItem {
  int row;
  int text_col;
  const char* text;
  int key_col;
  const char* key;
};

// Each text leaves a gap for its key: "<     >" starts at column 15, so its five blanks are
// columns 16 to 20, where ENTER goes.
constexpr LegendItem kLegend[] = {
    {17, 4, "( ) - DONE", 5, "D"},
    {17, 15, "<     > - NEXT CARDS", 16, "ENTER"},
    {18, 4, "(      ) TO CHOOSE CARD", 5, "4 OR 6"},
    {19, 4, "<     > TO REMOVE CARD", 5, "SPACE"},
    {20, 4, "< > TO MOVE A CARD TO EMPTY SPACE", 5, "8"},
};

std::string account_money(double account) { return format_money(score_text(account)); }

}  // namespace

std::string card_line(const Card& card, int line) {
  const std::string suit(1, card.suit);
  // Keeps each line five characters wide: "10" gets two blanks before the suit, a one-character
  // face three.
  const std::string pad(card.face.size() >= 2 ? 2 : 3, ' ');
  switch (line) {
    case 0:
      return card.face + pad + suit;
    case 1:
      return "  " + suit + "  ";
    default:
      return suit + pad + card.face;
  }
}

void drawBoardFrame(Game& game) {
  DoorOutput& out = game.door.out();
  out.door_clear_screen();
  out.door_new_lines(2);
  for (int line = 1; line <= kFrameLines; ++line) {
    printColoured(game, TextColour::Red, frame_line(line));
    out.door_new_lines(1);
  }
  printColoured(game, TextColour::Yellow, 3, 15, "ZARN KROW!");
  printColoured(game, TextColour::White, 3, 8, "***");
  printColoured(game, TextColour::White, 3, 30, "***");
}

void drawCard(Game& game, const Card& card, int row, int col) {
  const TextColour colour = is_red(card) ? TextColour::RedOnWhite : TextColour::BlackOnWhite;
  for (int line = 0; line < kCardHeight; ++line) printColoured(game, colour, row + line, col, card_line(card, line));
}

void eraseCard(Game& game, int row, int col) {
  // Blanks the whole card area, so callers draw the column's new top card afterwards.
  for (int line = 0; line < kCardHeight; ++line)
    printColoured(game, TextColour::Red, row + line, col, std::string(kCardWidth, ' '));
}

// The old position is a screen column, the new one a card column from 1 to 4.
void drawMarker(Game& game, int old_marker_col, int selected_column) {
  printColoured(game, TextColour::Red, kMarkerRow, old_marker_col, " ");
  printColoured(game, TextColour::Yellow, kMarkerRow, marker_column(selected_column), "V");
}

void showStatus(Game& game, double account, int games_remaining) {
  printColoured(game, TextColour::Red, kAccountRow, kAccountBlankCol, std::string(kAccountBlankWidth, ' '));
  printColoured(game, TextColour::Yellow, kAccountRow, 6, "Your account = ");
  print_account(game, account);
  printColoured(game, TextColour::Yellow, 9, 6, "Games Remaining = ");
  printColoured(game, TextColour::White, 9, 24, std::to_string(games_remaining));
  printColoured(game, TextColour::Cyan, kCountRow, 6, "Cards Remaining in Deck:");
}

void showLegend(Game& game) {
  printColoured(game, TextColour::Red, 18, 4, std::string(33, ' '));
  for (const LegendItem& item : kLegend) {
    // The text goes first, since its blanks would wipe out the key.
    printColoured(game, TextColour::White, item.row, item.text_col, item.text);
    printColoured(game, TextColour::Yellow, item.row, item.key_col, item.key);
  }
}

void show_account(Game& game, double account) {
  printColoured(game, TextColour::Red, kAccountRow, kAccountBlankCol, std::string(kAccountBlankWidth, ' '));
  print_account(game, account);
}

void print_account(Game& game, double account) {
  printColoured(game, TextColour::White, kAccountRow, kAccountCol, account_money(account));
}

void show_cards_left(Game& game, int cards_left) {
  // Without the blanks, going from 12 to 8 would show "82".
  printColoured(game, TextColour::Red, kCountRow, kCountCol, "   ");
  printColoured(game, TextColour::Yellow, kCountRow, kCountCol, std::to_string(cards_left));
}

void show_message(Game& game, std::string_view text) {
  printColoured(game, TextColour::Yellow, kMessageRow, kMessageCol, text);
}

void clear_message(Game& game) {
  // Clears kMessageWidth columns only; a longer message would leave its tail behind.
  printColoured(game, TextColour::Yellow, kMessageRow, kMessageCol, std::string(kMessageWidth, ' '));
}

}  // namespace zarn
