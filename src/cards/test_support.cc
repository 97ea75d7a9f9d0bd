#include "cards/test_support.h"

#include <stdexcept>

#include "cards/board_draw.h"
#include "codec/money.h"
#include "codec/text_ops.h"
#include "game/exits.h"
#include "game/handlers.h"

namespace zarn::testing {
namespace {

constexpr std::string_view kClear = "\x1b[0m\x1b[2J";

char suit_of(char letter) {
  switch (letter) {
    case 'S':
      return kSpades;
    case 'D':
      return kDiamonds;
    case 'H':
      return kHearts;
    case 'C':
      return kClubs;
    default:
      throw std::invalid_argument("bad suit letter");
  }
}

int rank_of(std::string_view r) {
  if (r == "A") return 14;
  if (r == "K") return 13;
  if (r == "Q") return 12;
  if (r == "J") return 11;
  const IntegerRead<int> rank = read_integer<int>(r);
  if (!rank.ok) throw std::invalid_argument("bad rank");
  return rank.value;
}

std::string show(const std::string& s) {
  std::string out;
  for (char ch : s) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (b >= 32 && b < 127) {
      out += ch;
    } else {
      out += "\\x" + std::string(1, "0123456789ABCDEF"[b >> 4]) + "0123456789ABCDEF"[b & 15];
    }
  }
  return out;
}

}  // namespace

Card card(std::string_view name) {
  if (name.size() < 2) throw std::invalid_argument("bad card name");
  return make_card(rank_of(name.substr(0, name.size() - 1)), suit_of(name.back()));
}

Deck deck_of(const std::vector<std::string>& names) {
  Deck start;
  buildDeck(start);
  Deck d;
  int position = 1;
  std::vector<bool> used(kDeckSize + 1, false);
  for (const std::string& n : names) {
    Card c = card(n);
    for (int p = 1; p <= kDeckSize; ++p)
      if (start.at(p) == c) {
        if (used[static_cast<size_t>(p)]) throw std::invalid_argument("card named twice");
        used[static_cast<size_t>(p)] = true;
      }
    d.at(position++) = c;
  }
  for (int p = 1; p <= kDeckSize; ++p)
    if (!used[static_cast<size_t>(p)]) d.at(position++) = start.at(p);
  return d;
}

Board board_of(std::initializer_list<std::initializer_list<std::string_view>> columns, int cards_left) {
  Board b;
  int c = 1;
  for (const auto& names : columns) {
    Column& col = b.column(c++);
    for (std::string_view n : names) col.slot(++col.cardCount) = card(n);
  }
  b.cardsLeft = cards_left;
  return b;
}

LocalTerminal caller_terminal(std::string_view bytes) {
  LocalTerminal t;
  t.local_terminal_init(kScreenRows);
  t.local_display(bytes);
  return t;
}

std::vector<LocalTerminal> caller_screens(std::string_view bytes) {
  std::vector<LocalTerminal> out;
  LocalTerminal t;
  t.local_terminal_init(kScreenRows);
  size_t from = 0;
  for (;;) {
    size_t at = bytes.find(kClear, from);
    if (at == std::string_view::npos) break;
    t.local_display(bytes.substr(from, at - from));
    out.push_back(t);
    t.local_display(kClear);
    from = at + kClear.size();
  }
  t.local_display(bytes.substr(from));
  out.push_back(t);
  return out;
}

std::string cells_text(const Screen& s, int row, int first, int last) {
  std::string out;
  for (int c = first; c <= last; ++c) out += static_cast<char>(s.at(row, c).ch);
  return out;
}

bool cells_attr(const Screen& s, int row, int first, int last, uint8_t attr) {
  for (int c = first; c <= last; ++c)
    if (s.at(row, c).attr != attr) return false;
  return true;
}

std::string board_mismatch(const Screen& s, const Board& board, double account, bool whole_frame) {
  std::string out;
  auto expect = [&](int row, int col, const std::string& text, uint8_t attr, const char* what) {
    std::string got = cells_text(s, row, col, col + static_cast<int>(text.size()) - 1);
    bool attr_ok = cells_attr(s, row, col, col + static_cast<int>(text.size()) - 1, attr);
    if (got != text || !attr_ok) {
      out += std::string(what) + " at " + std::to_string(row) + "," + std::to_string(col) + ": want [" + show(text) +
             "]/" + std::to_string(attr) + " got [" + show(got) + "]/" + std::to_string(s.at(row, col).attr) + "; ";
    }
  };
  for (int c = 1; c <= kColumns; ++c) {
    const Column& col = board.column(c);
    const int left = column_left(c);
    for (int row = slot_row(1); row <= slot_row(kSlots) + 2; ++row) {
      // The card whose lines show on this row: the top card shows all three,
      // covered cards only their first.
      int slot = row - 3;
      if (col.cardCount > 0 && row >= slot_row(col.cardCount) && row <= slot_row(col.cardCount) + 2) {
        const Card& t = col.top();
        expect(row, left, card_line(t, row - slot_row(col.cardCount)), is_red(t) ? kAttrRedCard : kAttrBlackCard,
               "top card");
      } else if (slot >= 1 && slot < col.cardCount) {
        const Card& k = col.slot(slot);
        expect(row, left, card_line(k, 0), is_red(k) ? kAttrRedCard : kAttrBlackCard, "covered card");
      } else {
        expect(row, left, "     ", kAttrRed, "card area");
      }
    }
  }
  if (!whole_frame) return out;
  for (int c = 1; c <= kColumns; ++c) {
    const int m = marker_column(c);
    if (c == board.selectedColumn) {
      expect(kMarkerRow, m, "V", kAttrYellow, "marker");
    } else if (s.at(kMarkerRow, m).ch != ' ' && s.at(kMarkerRow, m).ch != static_cast<uint8_t>(kShadeBlock)) {
      out += "stray marker over column " + std::to_string(c) + "; ";
    }
  }
  if (board.deck.dealtCount > kDeckSize) {
    expect(kCountRow, 7, "ALL CARDS HAVE BEEN DEALT!", kAttrCyan, "deck out");
  } else {
    std::string count = std::to_string(board.cardsLeft);
    expect(kCountRow, kCountCol, count, kAttrYellow, "deck count");
    expect(kCountRow, kCountCol + static_cast<int>(count.size()), std::string(3 - count.size(), ' '), kAttrRed,
           "deck count blank");
  }
  // Before the first message the area holds the frame's red blanks, after
  // it the yellow ones of the blanking: only the text is compared.
  if (!board.messageShown &&
      cells_text(s, kMessageRow, kMessageCol, kMessageCol + kMessageWidth - 1) != std::string(kMessageWidth, ' '))
    out += "message area not blank; ";
  std::string money = format_money(score_text(account));
  expect(kAccountRow, kAccountCol, money, kAttrWhite, "account");
  return out;
}

CardWorld::CardWorld() {
  arm_event_traps(w.game);
  w.game.random = [this] { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); };
  table.after_shuffle = [this](Deck& d) {
    if (decks.empty()) return;
    d = decks.front();
    decks.pop_front();
  };
}

int CardWorld::play(std::string_view keys) {
  w.type(keys);
  try {
    run_card_table(w.game, table, account);
  } catch (const ExitRequest& e) {
    return e.reason;
  }
}

int CardWorld::count_sent(std::string_view text) const {
  int n = 0;
  const std::string& sent = w.world.line.sent;
  for (size_t at = sent.find(text); at != std::string::npos; at = sent.find(text, at + 1)) ++n;
  return n;
}

}  // namespace zarn::testing
