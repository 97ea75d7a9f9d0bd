/*
 * Lays out the league standings as two bulletins, a plain one and a coloured one in a box, and
 * writes them to disk. Both draw on the same helpers: row_text sizes a row's columns, who shortens
 * a champion's line, and centred and right pad to a fixed width. Lines are 78 columns wide in
 * both, the box spending two of them on its verticals. write_league_bulletins builds the texts,
 * writes the two files and then makes the web page from the ANSI text.
 */
#include "league/league_bulletins.h"

#include <algorithm>
#include <cstdio>

#include "codec/cp437.h"
#include "codec/money.h"
#include "codec/text_layout.h"
#include "platform/files/file_io.h"
#include "platform/unique_fd.h"
#include "records/bulletins.h"

namespace zarn::league {
namespace {

using namespace box;  // code page 437 box characters

// The columns below fill this exactly: 6 + 25 + 1 + 25 + 1 + 18 = 76. Widening one means narrowing
// another, or the rows run past the box.
constexpr int kInner = 76;       // columns between the box's verticals
constexpr int kPlaceWidth = 6;   // "  1.  "
constexpr int kNameWidth = 25;   // a player's name, then a blank
constexpr int kBbsWidth = 25;    // a BBS's name, then a blank
constexpr int kMoneyWidth = 18;  // the account, right-aligned

// Pads on the left to exactly `width`. Longer text loses its end, which for an amount would be its
// last digits, so row_text widens the column before it calls this.
std::string right(std::string_view text, int width) {
  std::string t(text.substr(0, static_cast<std::size_t>(width)));
  return repeat(' ', width - static_cast<int>(t.size())) + t;
}

// Pads on both sides to exactly `width`; an odd blank goes to the right. Five characters in 78
// columns get 36 blanks before and 37 after.
std::string centred(std::string_view text, int width) {
  std::string t(text.substr(0, static_cast<std::size_t>(width)));
  const int before = (width - static_cast<int>(t.size())) / 2;
  return repeat(' ', before) + t + repeat(' ', width - before - static_cast<int>(t.size()));
}

// A plain line keeps no blanks at its end.
std::string plain(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\r\n";
}

std::string place_text(int place) {
  // Six columns for places up to 999: place 7 becomes "  7.  ", as wide as kPlaceWidth.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%3d.  ", place);
  return buf;
}

std::string title(const std::string& league) { return "Z A R N  K R O W   L E A G U E   " + league; }

std::string month_line(const Standings& s) {
  return s.month ? "Standings of " + format_month(*s.month) : std::string("No scores yet");
}

// "NAME of BBS with $AMOUNT" in `width` columns: the names give way to the
// amount, which is always shown whole.
std::string who(const std::optional<LeagueRow>& r, int width) {
  if (!r) return "none yet";
  const std::string money = " with " + money_text(r->row.account);
  // Room is what the amount and " of " leave for both names. The player's name gets at most half
  // of it, the larger half when it is odd, and the BBS's name gets what the player's leaves, each
  // within its own column limit. With an amount part of 32 columns in 76, room is 40: a name of 30
  // is cut to 20, while a name of 8 leaves the BBS its full 25.
  int room = width - static_cast<int>(money.size()) - 4;  // " of "
  const int name = std::min({static_cast<int>(r->row.name.size()), kNameWidth, room / 2 + room % 2});
  const int bbs = std::min({static_cast<int>(r->bbs.size()), kBbsWidth, room - name});
  return r->row.name.substr(0, static_cast<std::size_t>(name)) + " of " +
         r->bbs.substr(0, static_cast<std::size_t>(bbs)) + money;
}

// A row's player, BBS and account columns: an account wider than its column
// takes what it needs from the BBS's name, so that every amount is whole.
struct RowText {
  std::string name;
  std::string bbs;
  std::string money;
};

RowText row_text(const Placed& p) {
  const std::string money = money_text(p.row.row.account);
  // An amount of 20 characters is 2 wider than its column, so the BBS column shrinks from 25 to 23
  // and the amount gets 20. The sum stays the same, which keeps the right edge of the box
  // straight.
  const int wider = std::max(0, static_cast<int>(money.size()) - kMoneyWidth);
  return RowText{fit(p.row.row.name, kNameWidth), fit(p.row.bbs, kBbsWidth - wider), right(money, kMoneyWidth + wider)};
}

// `visible` is the number of columns `coloured` takes on the screen. It has to be passed in
// because the string's size also counts the colour sequences, which take no columns. The colour is
// set again before the padding, so that the blanks and the right vertical keep the box's own.
std::string box_line(std::string_view coloured, int visible) {
  return esc("[0;1;36;44m") + kVertical + std::string(coloured) + esc("[1;36;44m") + repeat(' ', kInner - visible) +
         kVertical + esc("[0m") + "\r\n";
}

std::string rule(char left, char right_end) {
  return esc("[0;1;36;44m") + left + repeat(kHorizontal, kInner) + right_end + esc("[0m") + "\r\n";
}

}  // namespace

std::string league_ascii_bulletin(const std::string& league, const Standings& s) {
  std::string out;
  // centred pads to the full width and plain then strips the blanks on the right, so only the left
  // padding reaches the file.
  out += plain(centred(title(league), 78));
  out += plain(centred(month_line(s), 78));
  out += repeat('=', 78) + "\r\n";
  out += plain(centred("* Last Months League Champion *", 78));
  out += plain(centred(who(s.last_month_champion, 78), 78));
  out += plain(centred("* League All Time High *", 78));
  out += plain(centred(who(s.all_time, 78), 78));
  out += repeat('-', 78) + "\r\n";
  // Player and BBS are one wider than their columns here because the rows below put a single blank
  // after each of them.
  out += fit("Place", kPlaceWidth) + fit("Player", kNameWidth + 1) + fit("BBS", kBbsWidth + 1) +
         right("Account", kMoneyWidth) + "\r\n";
  const int shown = std::min(static_cast<int>(s.rows.size()), kLeagueBulletinRows);
  for (int i = 0; i < shown; ++i) {
    const Placed& p = s.rows[static_cast<std::size_t>(i)];
    const RowText t = row_text(p);
    out += place_text(p.place) + t.name + " " + t.bbs + " " + t.money + "\r\n";
  }
  if (s.rows.empty()) out += plain(centred("No scores yet", 78));
  out += repeat('=', 78) + "\r\n";
  return out;
}

std::string league_ansi_bulletin(const std::string& league, const Standings& s) {
  // Clears the screen and puts the cursor at the top left before the box is drawn.
  std::string out = esc("[2J") + esc("[H");
  out += rule(kTopLeft, kTopRight);
  out += box_line(esc("[1;37;44m") + centred(title(league), kInner), kInner);
  out += box_line(esc("[0;33;44m") + centred(month_line(s), kInner), kInner);
  out += rule(kTeeLeft, kTeeRight);
  out += box_line(esc("[1;33;44m") + centred("* Last Months League Champion *", kInner), kInner);
  out += box_line(esc("[0;37;44m") + centred(who(s.last_month_champion, kInner), kInner), kInner);
  out += box_line(esc("[1;33;44m") + centred("* League All Time High *", kInner), kInner);
  out += box_line(esc("[0;37;44m") + centred(who(s.all_time, kInner), kInner), kInner);
  out += rule(kTeeLeft, kTeeRight);
  // The visible width of the heading and of every row, here equal to kInner, so box_line adds no
  // padding. It holds for the rows because row_text only moves columns between the BBS and the
  // amount.
  const int head = kPlaceWidth + kNameWidth + 1 + kBbsWidth + 1 + kMoneyWidth;
  out += box_line(esc("[1;31;44m") + fit("Place", kPlaceWidth) + esc("[1;37m") + fit("Player", kNameWidth + 1) +
                      esc("[1;36m") + fit("BBS", kBbsWidth + 1) + esc("[1;37m") + right("Account", kMoneyWidth),
                  head);
  const int shown = std::min(static_cast<int>(s.rows.size()), kLeagueBulletinRows);
  for (int i = 0; i < shown; ++i) {
    const Placed& p = s.rows[static_cast<std::size_t>(i)];
    const RowText t = row_text(p);
    out += box_line(esc("[1;31;44m") + place_text(p.place) + esc("[1;37m") + t.name + " " + esc("[0;33;44m") + t.bbs +
                        " " + esc("[1;37m") + t.money,
                    head);
  }
  // With no rows the box still gets one line under its heading.
  if (s.rows.empty()) out += box_line(esc("[0;37;44m") + centred("No scores yet", kInner), kInner);
  out += rule(kBottomLeft, kBottomRight);
  return out;
}

bool write_league_bulletins(const std::string& dir, const std::string& league, const Standings& standings,
                            std::vector<std::string>* notes, std::string* err) {
  const std::string ansi = dir + "/" + kAnsiBulletinName;
  const std::string ascii = dir + "/" + kAsciiBulletinName;
  // Kept in a variable because the web page is made from the same text after the file is written.
  const std::string ansi_text = league_ansi_bulletin(league, standings);
  FileFailure failure;
  if (!write_file_atomic(ansi, ansi_text, &failure)) {
    return fail(err, std::move(failure.reason));
  }
  // The first failure ends the work: if this file fails, the ANSI one has already been written and
  // no page is made.
  if (!write_file_atomic(ascii, league_ascii_bulletin(league, standings), &failure)) {
    return fail(err, std::move(failure.reason));
  }
  // The web page beside the ANSI bulletin, as the score bulletins have: a
  // page that cannot be written is a note, never a failure of the toss.
  if (auto note = write_score_page(ansi, ansi_text, ascii); note && notes) notes->push_back(*note);
  return true;
}

}  // namespace zarn::league
