// The rules and commands of one game, played through the caller's keys on
// the fakes and checked on the caller's screen and the account.
#include "cards/board.h"

#include <gtest/gtest.h>

#include "cards/board_draw.h"
#include "cards/end_game.h"
#include "cards/test_support.h"
#include "game/exits.h"

namespace zarn {
namespace {

using testing::board_mismatch;
using testing::board_of;
using testing::caller_screens;
using testing::card;
using testing::CardWorld;
using testing::cells_attr;
using testing::cells_text;
using testing::deck_of;

/// The caller's screen just before the call's closing screen was cleared.
LocalTerminal last_board(const CardWorld& cw) {
  std::vector<LocalTerminal> screens = caller_screens(cw.w.world.line.sent);
  return screens.at(screens.size() - 2);
}

std::vector<Card> cards_of(const Column& col) {
  std::vector<Card> out;
  for (int s = 1; s <= col.cardCount; ++s) out.push_back(col.slot(s));
  return out;
}

std::vector<Card> named(std::initializer_list<std::string_view> names) {
  std::vector<Card> out;
  for (std::string_view n : names) out.push_back(card(n));
  return out;
}

TEST(Rules, RemovalNeedsAStrictlyHigherCardOfTheSuitOnTopElsewhere) {
  struct Case {
    const char* name;
    Board board;
    bool removable;
  } cases[] = {
      {"higher heart on top", board_of({{"5H"}, {"9H"}, {}, {}}), true},
      {"higher heart covered", board_of({{"5H"}, {"9H", "2S"}, {}, {}}), false},
      {"higher card of another suit", board_of({{"5H"}, {"9D"}, {"KS"}, {"AC"}}), false},
      {"ace is never removed", board_of({{"AH"}, {"KH"}, {}, {}}), false},
      {"king under an ace", board_of({{"KH"}, {}, {}, {"AH"}}), true},
      {"ten is above nine", board_of({{"9C"}, {"10C"}, {}, {}}), true},
      {"nine is below ten", board_of({{"10C"}, {"9C"}, {}, {}}), false},
      {"own covered card does not count", board_of({{"KH", "5H"}, {}, {}, {}}), false},
      {"only the top of the selected column counts", board_of({{"2H", "KS"}, {"5H"}, {}, {}}), false},
      {"empty column", board_of({{}, {"5H"}, {}, {}}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(can_remove(c.board, 1), c.removable) << c.name;
}

TEST(Rules, SelectionWrapsBothWays) {
  zarn::testing::GameWorld w;
  Board b;
  double account = 0;
  const std::pair<const char*, int> steps[] = {{"4", 4}, {"4", 3}, {"6", 4}, {"6", 1}, {"6", 2}};
  for (auto [key, want] : steps) {
    b.removalRefused = true;
    play_key(w.game, b, account, key);
    EXPECT_EQ(b.selectedColumn, want);
    EXPECT_FALSE(b.removalRefused);
  }
}

TEST(Rules, MoveUpRequirement) {
  zarn::testing::GameWorld w;
  double account = 0;
  // One card in the selected column: nothing, even beside an empty column.
  Board one = board_of({{"5H"}, {}, {"2S", "3S"}, {"4D"}});
  Board before = one;
  play_key(w.game, one, account, "8");
  EXPECT_EQ(cards_of(one.column(1)), cards_of(before.column(1)));
  EXPECT_TRUE(one.column(2).empty());
  // No empty column: nothing.
  Board full = board_of({{"5H", "6H"}, {"7C"}, {"2S"}, {"4D"}});
  play_key(w.game, full, account, "8");
  EXPECT_EQ(full.column(1).cardCount, 2);
  EXPECT_EQ(w.world.line.sent, "");
}

TEST(Rules, MoveUpTakesPrecedenceOverTheDeckRunningOut) {
  zarn::testing::GameWorld w;
  double account = 0;
  Board b = board_of({{}, {"2S", "3S"}, {"4H"}, {"5H"}}, 0);
  b.deck.dealtCount = 53;
  play_key(w.game, b, account, "\r");
  EXPECT_TRUE(b.messageShown);
  EXPECT_EQ(b.deck.dealtCount, 53);
  LocalTerminal term = testing::caller_terminal(w.world.line.sent);
  const Screen& s = term.screen();
  EXPECT_EQ(cells_text(s, 20, 47, 69), "HAVE TO MOVE A CARD UP!");
  EXPECT_TRUE(cells_attr(s, 20, 47, 69, testing::kAttrYellow));
  // The next key, whatever it is, blanks the message first.
  play_key(w.game, b, account, "Z");
  EXPECT_FALSE(b.messageShown);
  term = testing::caller_terminal(w.world.line.sent);
  EXPECT_EQ(cells_text(term.screen(), 20, 47, 70), std::string(24, ' '));
}

TEST(Game, RemovalPaysAndRedrawsTheCardBelow) {
  CardWorld cw;
  cw.account = 100;
  cw.decks.push_back(deck_of({"5H", "9C", "2S", "3S", "4H", "10C", "KH", "AS"}));
  // Deal, two removals from column 1, then a refusal on column 2; the call
  // ends by the idle limit with the board on the screen.
  EXPECT_EQ(cw.play("\r  6 "), NoInput);
  const Board& b = cw.table.board;
  EXPECT_EQ(cw.account, 120);
  EXPECT_TRUE(b.column(1).empty());
  EXPECT_EQ(cards_of(b.column(2)), named({"9C", "10C"}));
  EXPECT_TRUE(b.removalRefused);
  EXPECT_EQ(b.cardsLeft, 44);
  LocalTerminal t = last_board(cw);
  EXPECT_EQ(board_mismatch(t.screen(), b, cw.account), "");
  EXPECT_EQ(cells_text(t.screen(), 20, 47, 68), "CARD CAN'T BE REMOVED!");
  EXPECT_EQ(cells_text(t.screen(), 8, 6, 26), "Your account = $120  ");
  // After the first removal (slot 2, rows 5-7) the covered 5 of hearts was
  // drawn again in full at slot 1.
  const std::string& sent = cw.w.world.line.sent;
  const size_t erased = sent.find("\x1b[7;44H     \x1b[1;31;40m");
  ASSERT_NE(erased, std::string::npos);
  EXPECT_NE(sent.find("\x1b[4;44H5   \x03\x1b[0;31;47m\x1b[5;44H  \x03  \x1b[0;31;47m\x1b[6;44H\x03   5", erased),
            std::string::npos);
  EXPECT_FALSE(cw.w.game.echo);
}

TEST(Game, RefusalStaysUntilFourOrSix) {
  // Column 1 holds the 5 of spades with no higher spade about; after the
  // deal its top is the 2 of diamonds under the king of diamonds.
  const Deck deck = deck_of({"5S", "3H", "9D", "2C", "2D", "6H", "KD", "3C"});
  struct Case {
    const char* keys;
    double account;
    bool refused;
    int messages;
    bool message_showing;
  } cases[] = {
      {" ", 0, true, 1, true},         {"  ", 0, true, 1, false},  // the second SPACE only blanks the message
      {" \r ", 0, true, 1, false},                                 // a new top card does not lift the refusal
      {" \r4 ", 0, true, 2, true},                                 // lifted, but column 4's 3 of clubs is refused anew
      {" \r46 ", 10, false, 1, false}, {" \r6 ", 0, true, 2, true},  // refused again on column 2
  };
  for (const Case& c : cases) {
    CardWorld cw;
    cw.decks.push_back(deck);
    EXPECT_EQ(cw.play(c.keys), NoInput);
    const Board& b = cw.table.board;
    EXPECT_EQ(cw.account, c.account) << c.keys;
    EXPECT_EQ(b.removalRefused, c.refused) << c.keys;
    EXPECT_EQ(cw.count_sent("CARD CAN'T BE REMOVED!"), c.messages) << c.keys;
    EXPECT_EQ(b.messageShown, c.message_showing) << c.keys;
    EXPECT_EQ(board_mismatch(last_board(cw).screen(), b, cw.account), "") << c.keys;
  }
}

TEST(Game, MovesIntoTwoEmptyColumns) {
  CardWorld cw;
  cw.account = 5;
  cw.decks.push_back(deck_of({"2H", "3H", "KS", "KD", "4H", "5H", "QS", "QD", "6H", "7H", "AH", "JD"}));
  // Two deals, column 1 emptied, a deal refused, column 2 emptied, then
  // three moves from column 3 (the third finds one card) and one from
  // column 4 (no empty column left).
  EXPECT_EQ(cw.play("\r\r   \r6   6888"
                    "68"),
            NoInput);
  const Board& b = cw.table.board;
  EXPECT_EQ(cw.account, 65);
  EXPECT_EQ(cards_of(b.column(1)), named({"AH"}));
  EXPECT_EQ(cards_of(b.column(2)), named({"QS"}));
  EXPECT_EQ(cards_of(b.column(3)), named({"KS"}));
  EXPECT_EQ(cards_of(b.column(4)), named({"KD", "QD", "JD"}));
  EXPECT_EQ(b.selectedColumn, 4);
  EXPECT_EQ(b.cardsLeft, 40);
  EXPECT_EQ(cw.count_sent("HAVE TO MOVE A CARD UP!"), 1);
  EXPECT_EQ(board_mismatch(last_board(cw).screen(), b, cw.account), "");
}

TEST(Game, DealIntoAnEmptyColumnBesideSingleCards) {
  CardWorld cw;
  cw.decks.push_back(deck_of({"2S", "3S", "9H", "10H", "JC", "QC", "KC", "AC"}));
  // Column 1 emptied; "8" on the single 3 of spades does nothing; the deal
  // is not blocked and column 1 gets its card in slot 1.
  EXPECT_EQ(cw.play(" 68\r"), NoInput);
  const Board& b = cw.table.board;
  EXPECT_EQ(cards_of(b.column(1)), named({"JC"}));
  EXPECT_EQ(cards_of(b.column(2)), named({"3S", "QC"}));
  EXPECT_EQ(cards_of(b.column(4)), named({"10H", "AC"}));
  EXPECT_EQ(cw.count_sent("HAVE TO MOVE A CARD UP!"), 0);
  EXPECT_EQ(board_mismatch(last_board(cw).screen(), b, cw.account), "");
}

TEST(Game, LowerCaseDEndsTheGameAndOtherKeysDoNothing) {
  CardWorld cw;
  EXPECT_EQ(cw.play("#xQ5dN"), GamesDone);
  EXPECT_EQ(cw.table.board.deck.dealtCount, 4);
  EXPECT_EQ(cw.account, 0);
  // Echo is off: the keys are not sent back.
  EXPECT_EQ(cw.count_sent("#"), 0);
  EXPECT_EQ(cw.count_sent("WISH TO PLAY AGAIN? (   )"), 1);
  zarn::testing::GameWorld w;
  Board b;
  double account = 0;
  EXPECT_FALSE(play_key(w.game, b, account, "d"));
  EXPECT_FALSE(play_key(w.game, b, account, "D"));
  EXPECT_TRUE(play_key(w.game, b, account, "n"));
}

TEST(Game, CarrierLossKeepsThePaymentsSoFar) {
  CardWorld cw;
  cw.account = 40;
  cw.decks.push_back(deck_of({"2S", "3S", "9H", "10H"}));
  cw.w.world.line.carrier_lost_at = cw.w.world.clock.now_ms + 1000;
  cw.w.type(" ");
  cw.w.type("6 ", 5000);
  EXPECT_EQ(cw.play(""), CarrierLost);
  EXPECT_EQ(cw.account, 50);
  EXPECT_TRUE(cw.table.board.column(1).empty());
  EXPECT_EQ(cw.w.game.state.local, 1);
}

TEST(Game, IdleLimitInTheMiddleOfAGame) {
  CardWorld cw;
  cw.decks.push_back(deck_of({"2S", "3S", "9H", "10H"}));
  const int64_t start = cw.w.world.clock.now_ms;
  EXPECT_EQ(cw.play(" "), NoInput);
  const int64_t waited = cw.w.world.clock.now_ms - start;
  // The third drop of the minute counter after the prompt began; the door
  // notices it at its next poll, a fraction of a second later.
  EXPECT_GT(waited, 2 * 60000);
  EXPECT_LT(waited, 3 * 60000 + 1000);
  EXPECT_EQ(cw.account, 10);
  LocalTerminal t = cw.caller();
  EXPECT_EQ(cells_text(t.screen(), 3, 1, 22), "No input in 3 minutes!");
}

/// Random keys on random decks: after every key the caller's screen and the
/// sysop's mirror show the board in memory, no column passes 13 cards, and
/// every card dealt is on the board or was paid for.
TEST(GameProperty, ScreenFollowsTheBoardAfterEveryKey) {
  const char* const keys[] = {"4", "6", " ", " ", " ", " ", "\r", "\r", "\r", "8", "8", "X"};
  std::mt19937 pick(99);
  int exhausted = 0, bonuses = 0, tallest = 0;
  for (int g = 0; g < 200; ++g) {
    CardWorld cw;
    cw.rng.seed(static_cast<unsigned>(g));
    Board& b = cw.table.board;
    startGame(cw.w.game, cw.table, cw.account);
    const std::string& sent = cw.w.world.line.sent;
    LocalTerminal caller;
    caller.local_terminal_init(kScreenRows);
    size_t fed = 0;
    for (int k = 0; k < 160; ++k) {
      const char* key = keys[pick() % std::size(keys)];
      ASSERT_TRUE(play_key(cw.w.game, b, cw.account, key));
      caller.local_display(std::string_view(sent).substr(fed));
      fed = sent.size();
      ASSERT_EQ(board_mismatch(caller.screen(), b, cw.account), "") << "game " << g << " key " << k;
      ASSERT_EQ(board_mismatch(cw.w.door.screen(), b, cw.account, false), "") << "mirror, game " << g << " key " << k;
      int on_board = 0;
      for (const Column& col : b.columns) {
        ASSERT_LE(col.cardCount, kSlots);
        tallest = std::max(tallest, col.cardCount);
        on_board += col.cardCount;
      }
      ASSERT_EQ(on_board + static_cast<int>(cw.account / 10), std::min(b.deck.dealtCount, kDeckSize));
      ASSERT_EQ(b.cardsLeft, kDeckSize - 4 * ((std::min(b.deck.dealtCount, kDeckSize) + 3) / 4));
    }
    exhausted += b.deck.dealtCount > kDeckSize;
    const bool bonus = earns_bonus(b);
    bonuses += bonus;
    const double paid = cw.account;
    cw.w.type("N");
    try {
      endGame(cw.w.game, cw.table, cw.account);
      FAIL() << "N must leave";
    } catch (const ExitRequest& e) {
      EXPECT_EQ(e.reason, GamesDone);
    }
    EXPECT_EQ(cw.account, paid + (bonus ? 5000 : 0));
  }
  // The walk must reach the deep states for the property to mean anything.
  EXPECT_GT(exhausted, 0);
  EXPECT_GT(tallest, 6);
  RecordProperty("bonuses", bonuses);
}

}  // namespace
}  // namespace zarn
