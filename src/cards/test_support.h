#pragma once
// Helpers for the card-game tests: cards by short names, decks laid out in a
// chosen deal order, the caller's own 80 x 25 screen rebuilt from the bytes
// sent on the line, and a fixture that runs whole games on the fakes.
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cards/board.h"
#include "game/test_support.h"
#include "term/local_terminal.h"

namespace zarn::testing {

/// Cell attributes of the colours the card game uses.
inline constexpr uint8_t kAttrRed = 12, kAttrYellow = 14, kAttrWhite = 15, kAttrCyan = 11, kAttrGreen = 10,
                         kAttrRedCard = 0x74, kAttrBlackCard = 0x70;

/// A card from a short name: rank "2".."10", "J", "Q", "K", "A", then the
/// suit letter S, D, H or C ("10C", "AH").
Card card(std::string_view name);
/// A deck that deals these cards first and then the rest of the 52 in the
/// starting order.
Deck deck_of(const std::vector<std::string>& names);
inline Deck deck_of(std::initializer_list<std::string_view> names) {
  return deck_of(std::vector<std::string>(names.begin(), names.end()));
}

/// A board whose columns hold these cards, bottom first, with this deck count.
Board board_of(std::initializer_list<std::initializer_list<std::string_view>> columns, int cards_left = 44);

/// What a caller's full-screen ANSI terminal shows after these bytes. The
/// sysop's view keeps rows 24-25 for the status area, so it scrolls where
/// the caller's screen does not.
LocalTerminal caller_terminal(std::string_view bytes);
/// The caller's screen just before every screen clear, and after the last
/// byte as the final element: one picture per game screen.
std::vector<LocalTerminal> caller_screens(std::string_view bytes);

/// Columns `first`..`last` of a row as text.
std::string cells_text(const Screen& s, int row, int first, int last);
/// True when every cell of row `row`, columns first..last, has this attribute.
bool cells_attr(const Screen& s, int row, int first, int last, uint8_t attr);

/// Empty when the card area, the marker, the deck count, the message area
/// and the account on the screen show the board and account in memory;
/// otherwise what differs. With `whole_frame` false only the card area is
/// compared (the sysop's view has the frame scrolled).
std::string board_mismatch(const Screen& s, const Board& board, double account, bool whole_frame = true);

/// A card table on the fakes: a remote ANSI caller, the event traps armed
/// (so a test that runs out of keys ends by the idle limit instead of
/// hanging), a seeded generator, and a queue of decks that replace the
/// shuffled ones game by game.
struct CardWorld {
  zarn::testing::GameWorld w;
  CardTable table;
  double account = 0;
  std::deque<Deck> decks;
  std::mt19937 rng{20261222};

  CardWorld();
  /// Schedules the caller's keys and runs games until the call ends;
  /// returns the exit reason thrown.
  int play(std::string_view keys);
  /// The caller's screen now.
  LocalTerminal caller() const { return caller_terminal(w.world.line.sent); }
  /// How often `text` was sent.
  int count_sent(std::string_view text) const;
};

}  // namespace zarn::testing
