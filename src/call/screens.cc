/*
 * Draws the title, the caller's statistics and the instructions, each as a cleared screen of
 * coloured pieces that ends by waiting for Enter. The title comes from the constant tables here,
 * the statistics from the caller's figures and the game state, and the instructions from a file of
 * text and colour code pairs. Each screen first sets the door's activity text, so that it names
 * what the caller is looking at.
 */
#include "call/screens.h"

#include "codec/money.h"
#include "codec/version.h"
#include "game/colour_print.h"
#include "game/prompts.h"
#include "platform/run_error.h"
#include "records/sequential.h"

namespace zarn {
namespace {

using C = TextColour;

// The two title words in block letters, four lines each.
const char* const kZarn[4] = {
    "\xDF\xDF\xDF\xDF\xDB\xDB  \xDC\xDB\xDB\xDC  \xDB\xDB\xDB\xDB\xDB\xDC \xDB\xDB\xDC  \xDB\xDB",
    "  \xDC\xDB\xDF  \xDB\xDB  \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB\xDB\xDC \xDB\xDB",
    "\xDC\xDB\xDF    \xDB\xDB\xDF\xDF\xDB\xDB \xDB\xDB\xDB\xDB\xDB\xDF \xDB\xDB \xDF\xDB\xDB\xDB",
    "\xDB\xDB\xDC\xDC\xDC\xDC \xDB\xDB  \xDB\xDB \xDB\xDB  \xDF\xDB \xDB\xDB  \xDF\xDB\xDB",
};
const char* const kKrow[4] = {
    "\xDB\xDB  \xDB\xDB \xDB\xDB\xDB\xDB\xDB\xDC  \xDC\xDB\xDB\xDB\xDB\xDC  \xDB\xDB    \xDB\xDB",
    "\xDB\xDB\xDC\xDB\xDF  \xDB\xDB  \xDB\xDB \xDB\xDB  \xDB\xDB  \xDB\xDB \xDC\xDC \xDB\xDB",
    "\xDB\xDB\xDF\xDB\xDC  \xDB\xDB\xDB\xDB\xDB\xDF \xDB\xDB  \xDB\xDB  \xDB\xDB\xDB\xDF\xDF\xDB\xDB\xDB",
    "\xDB\xDB  \xDB\xDB \xDB\xDB  \xDF\xDB  \xDF\xDB\xDB\xDB\xDB\xDF  \xDB\xDF    \xDF\xDB",
};

// The product lines inside the frame, 48 characters each (lines 2 to 9 of
// the frame; the first and sixth stay empty).
const char* const kFrameText[8] = {
    "",
    "ZARN KROW  -  a solitaire card door",
    "Clear the columns, earn $10 a card",
    "One card per column pays a $5,000 bonus",
    "Six games a call, scores reset monthly",
    "",
    "Version " ZARN_VERSION_TEXT " for Linux bulletin boards",
    "Play money only - have fun!",
};

// Returns exactly 48 characters whatever the input, which keeps the frame's right edge straight.
// Longer text is cut, and an odd blank goes to the right: 35 characters get 6 blanks before and 7
// after.
std::string centred48(const std::string& text) {
  std::string s = text.substr(0, 48);
  size_t left = (48 - s.size()) / 2;
  return std::string(left, ' ') + s + std::string(48 - s.size() - left, ' ');
}

}  // namespace

void show_title_screen(Game& game) {
  game.door.set_activity("title");
  clear_and_home(game);
  flush_and_check(game);
  for (const char* line : kZarn) {
    // Four blanks here and 28 for the second word set the two words off diagonally, from columns 5
    // and 29.
    printColoured(game, C::Yellow, std::string(4, ' ') + line);
    flush_and_check(game);
    line_end(game);
  }
  flush_and_check(game);
  line_end(game);
  for (const char* line : kKrow) {
    printColoured(game, C::Yellow, std::string(28, ' ') + line);
    flush_and_check(game);
    line_end(game);
  }
  flush_and_check(game);
  line_end(game);

  const std::string shade2 = "\xB2\xB2";
  // Each pass prints one row of the card and the frame side by side: 5 blanks, 15 columns of card,
  // 5 blanks and 52 of frame. That makes 77 columns, short of the 80 at which a line would wrap.
  for (int i = 1; i <= 9; ++i) {
    printColoured(game, C::Red, "     ");
    // The pieces of each case must add up to 15 columns, or the frame beside the card shifts on
    // that row. Case 2, for example, prints 2 + 1 + 12.
    switch (i) {
      case 1:
        printColoured(game, C::BlackOnWhite, "\xDA" + std::string(13, '\xC4') + "\xBF");
        break;
      case 2:
        printColoured(game, C::BlackOnWhite, "\xB3 ");
        printColoured(game, C::RedOnWhite, "A");
        printColoured(game, C::BlackOnWhite, std::string(11, ' ') + "\xB3");
        break;
      case 5:
        printColoured(game, C::BlackOnWhite, "\xB3" + std::string(6, ' '));
        printColoured(game, C::RedOnWhite, "\x03");
        printColoured(game, C::BlackOnWhite, std::string(6, ' ') + "\xB3");
        break;
      case 8:
        printColoured(game, C::BlackOnWhite, "\xB3" + std::string(11, ' '));
        printColoured(game, C::RedOnWhite, "A");
        printColoured(game, C::BlackOnWhite, " \xB3");
        break;
      case 9:
        printColoured(game, C::BlackOnWhite, "\xC0" + std::string(13, '\xC4') + "\xD9");
        break;
      default:
        printColoured(game, C::BlackOnWhite, "\xB3" + std::string(13, ' ') + "\xB3");
        break;
    }
    // Row 1 is the frame's solid top edge and has no text; the index i - 2 would be -1 there. Rows
    // 2 to 9 use entries 0 to 7, each as 2 + 48 + 2 = 52 columns.
    if (i == 1)
      printColoured(game, C::Red, "     " + std::string(52, '\xB2'));
    else
      printColoured(game, C::Red, "     " + shade2 + centred48(kFrameText[i - 2]) + shade2);
    flush_and_check(game);
    line_end(game);
  }
  // The bottom edge lies one row below the card, so 25 blanks stand in for the 5 + 15 + 5 columns
  // to its left.
  printColoured(game, C::Red, std::string(25, ' ') + std::string(52, '\xB2'));
  flush_and_check(game);
  line_end(game);
  flush_and_check(game);
  press_enter_prompt(game);
}

// The all-time record is not part of stats but is read from game.state, which must be filled
// before this is called.
void show_statistics(Game& game, const CallerStats& stats) {
  game.door.set_activity("statistics");
  const std::string pad(22, ' ');
  clear_and_home(game);
  flush_and_check(game);
  printColoured(game, C::Red, pad + "*** ");
  printColoured(game, C::Blue, "YOUR GAME STATISTICS");
  printColoured(game, C::Red, " ***");
  flush_and_check(game);
  game.door.out().door_new_lines(2);
  flush_and_check(game);
  printColoured(game, C::White, pad + stats.matched_name);
  flush_and_check(game);
  line_end(game);
  printColoured(game, C::White, pad + "Account = ");
  // The account is number text, turned into money only for display: 1250 shows as $1,250.
  printColoured(game, C::White, format_money(stats.account_text));
  flush_and_check(game);
  line_end(game);
  printColoured(game, C::White, pad + "Last played ");
  // A new player has no earlier date, so an empty one is shown as today.
  printColoured(game, C::White, stats.last_played.empty() ? "Today !!!" : stats.last_played);
  flush_and_check(game);
  game.door.out().door_new_lines(2);
  for (int i = 0; i < 3; ++i) flush_and_check(game);
  printColoured(game, C::Red, pad + "*** ");
  printColoured(game, C::Blue, "LAST MONTHS CHAMPION");
  printColoured(game, C::Red, " ***");
  flush_and_check(game);
  game.door.out().door_new_lines(2);
  flush_and_check(game);
  printColoured(game, C::White, pad + stats.champion_name + " ");
  printColoured(game, C::Red, "WITH ");
  printColoured(game, C::White, format_money(stats.champion_score));
  for (int i = 0; i < 5; ++i) flush_and_check(game);
  game.door.out().door_new_lines(2);
  printColoured(game, C::Red, pad + "***");
  printColoured(game, C::Blue, " ALL TIME HIGH SCORE");
  printColoured(game, C::Red, " ***");
  flush_and_check(game);
  flush_and_check(game);
  game.door.out().door_new_lines(2);
  printColoured(game, C::White, pad + game.state.all_time_name);
  printColoured(game, C::Red, " WITH ");
  printColoured(game, C::White, format_money(game.state.all_time_score));
  flush_and_check(game);
  line_end(game);
  for (int i = 0; i < 3; ++i) flush_and_check(game);
  line_end(game);
  press_enter_prompt(game);
}

void show_instructions(Game& game, const std::string& path) {
  game.door.set_activity("instructions");
  clear_and_home(game);
  SequentialReader reader(read_data_file(path));
  auto next = [&] { return reading_file(path, [&] { return reader.next_field(); }); };
  // A record is two fields, and the end is tested only before the first. A file that stops after a
  // text therefore fails in the second next() with error 62 instead of showing a line without its
  // code.
  while (!reader.at_end()) {
    std::string text = next();
    std::string code = next();
    // The code was read above even though a page break ignores it; leaving it unread would make it
    // the text of the next record.
    if (text == "@") {
      press_enter_prompt(game);
      clear_and_home(game);
      continue;
    }
    // A code outside the list, such as 13 or an empty one, hides the text but still ends the line,
    // so the record leaves a blank row on the screen.
    C colour = C::Plain;
    bool shown = true;
    if (code == "10")
      colour = C::Green;
    else if (code == "11")
      colour = C::Cyan;
    else if (code == "12")
      colour = C::Red;
    else if (code == "14")
      colour = C::Yellow;
    else if (code == "15")
      colour = C::White;
    else
      shown = false;
    if (shown) printColoured(game, colour, text);
    flush_and_check(game);
    line_end(game);
  }
  press_enter_prompt(game);
}

}  // namespace zarn
