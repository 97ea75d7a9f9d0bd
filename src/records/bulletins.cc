#include "records/bulletins.h"

#include <algorithm>

#include "codec/cp437.h"
#include "codec/money.h"
#include "codec/text_layout.h"
#include "codec/text_ops.h"
#include "platform/files/file_io.h"
#include "platform/run_error.h"
#include "records/html_page.h"
#include "records/sequential.h"

namespace zarn {
namespace {

using namespace box;  // code page 437 box characters
constexpr char kShade = '\xB2';

constexpr int kBoxWidth = 57;  // visible columns between the two verticals
constexpr int kAnsiNameWidth = 24;
constexpr int kAsciiNameWidth = 20;
constexpr int kAsciiWidth = 40;
constexpr int kListNameWidth = 25;

// n / 2 to the nearest whole number, an exact half going to the even neighbour.
int half_to_even(int n) {
  if (n % 2 == 0) return n / 2;
  int below = (n < 0) ? n / 2 - 1 : n / 2;
  return (below % 2 == 0) ? below : below + 1;
}

// Rows are numbered in two columns: " 1" to " 9", then "10".
std::string position_text(int position) {
  std::string digits = std::to_string(position);
  return digits.size() < 2 ? " " + digits : digits;
}

// The shadow down the box's left side that every inner line starts with.
std::string shadow_prefix() { return esc("[7C") + esc("[34;40m") + repeat(kShade, 2) + esc("[36;44m"); }

std::string box_line(std::string_view inside) {
  return shadow_prefix() + " " + kVertical + std::string(inside) + esc("[36m") + " " + kVertical + " \r\n";
}

std::string rule_line(char left, char right) {
  return shadow_prefix() + " " + left + repeat(kHorizontal, kBoxWidth) + right + " \r\n";
}

// A champion's name and money centred between the verticals. A text too long
// to centre starts right after the left vertical and runs on past the right.
std::string champion_line(std::string_view name, std::string_view money) {
  const int length = static_cast<int>(name.size() + money.size());
  const int before = std::max(half_to_even(50 - length), 0);
  const int after = std::max(49 - length - before, 0);
  return shadow_prefix() + " " + kVertical + repeat(' ', before) + esc("[0;31;47m") + " " + std::string(name) + " " +
         esc("[1;34m") + "with" + esc("[0;31;47m") + " " + std::string(money) + " " + esc("[1;36;44m") +
         repeat(' ', after) + kVertical + " \r\n";
}

std::string champion_heading(std::string_view title) {
  return shadow_prefix() + " " + kVertical + repeat(' ', 17) + esc("[31m") + "* " + esc("[33m") + std::string(title) +
         esc("[31m") + "*" + repeat(' ', 15) + esc("[36m") + " " + kVertical + " \r\n";
}

void write_one(const std::string& path, const std::string& bytes) {
  if (path.empty()) throw RunError{kErrBadFileName, "(an empty bulletin name in ZARN.CFG)"};
  write_data_file(path, bytes);
}

}  // namespace

std::string ansi_bulletin(const PlayerTable& table, const Champion& all_time) {
  const PlayerRow& header = table.rows[kHeaderSlot];
  std::string out;
  out += esc("[2J") + esc("[9C") + esc("[0;1;36;44m") + " " + kTopLeft + repeat(kHorizontal, kBoxWidth) + kTopRight +
         " \r\n";
  out += box_line(repeat(' ', 18) + esc("[37m") + repeat(' ', 6) + "ZARN KROW" + repeat(' ', 23));
  out += box_line(repeat(' ', 26) + esc("[31m") + "Top 10" + repeat(' ', 24));
  out += rule_line(kTeeLeft, kTeeRight);
  out += champion_heading("Last Months Champion ");
  out += champion_line(header.name, format_money(header.score));
  out += champion_heading(" All Time Champion   ");
  out += champion_line(all_time.name, format_money(all_time.score));
  out += rule_line(kTeeLeft, kTeeRight);
  for (int n = 1; n <= kBulletinRows; ++n) {
    const int slot = kHeaderSlot + n;
    std::string inside = " " + esc("[31m") + position_text(n) + ". ";
    if (slot <= table.count) {
      const PlayerRow& r = table.rows[slot];
      inside += esc("[37m") + fit(r.name, kAnsiNameWidth) + esc("[33m") + r.date + esc("[37m") +
                fit(format_money(r.score), static_cast<int>(kMoneyTextMax));
    } else {
      inside += repeat(' ', 50);
    }
    // The row's right edge is two blanks, not the one of box_line.
    out += shadow_prefix() + " " + kVertical + inside + esc("[36m") + "  " + kVertical + " \r\n";
  }
  out += rule_line(kBottomLeft, kBottomRight);
  out += esc("[44m") + esc("[7C") + esc("[34;40m") + repeat(kShade, 62) + esc("[0m") + "\r\n";
  return out;
}

std::string ascii_bulletin(const PlayerTable& table) {
  const PlayerRow& header = table.rows[kHeaderSlot];
  std::string out;
  out += "           Z A R N  K R O W\r\n";
  out += "                Top 10\r\n";
  out += repeat('=', kAsciiWidth) + "\r\n";
  out += "       * Last Months Champion *\r\n";
  const std::string text = header.name + " with " + format_money(header.score);
  // (40 - length) / 2 - 1, rounded as a whole; never fewer than no blanks.
  const int before = std::max(half_to_even(kAsciiWidth - 2 - static_cast<int>(text.size())), 0);
  out += repeat(' ', before) + text + "\r\n";
  out += repeat('-', kAsciiWidth) + "\r\n";
  for (int n = 1; n <= kBulletinRows; ++n) {
    const int slot = kHeaderSlot + n;
    out += position_text(n) + ". ";
    if (slot <= table.count) {
      const PlayerRow& r = table.rows[slot];
      out += fit(r.name, kAsciiNameWidth) + fit(format_money(r.score), static_cast<int>(kMoneyTextMax));
    } else {
      out += repeat(' ', 36);
    }
    out += "\r\n";
  }
  out += repeat('=', kAsciiWidth) + "\r\n";
  return out;
}

std::optional<std::string> write_bulletins(const std::string& ansi_path, const std::string& ascii_path,
                                           const PlayerTable& table, const Champion& all_time) {
  // Local play has no configuration file and so no bulletin names; it keeps
  // no bulletins rather than failing after the player file was saved.
  if (ansi_path.empty() && ascii_path.empty()) return std::nullopt;
  const std::string ansi = ansi_bulletin(table, all_time);
  write_one(ansi_path, ansi);
  write_one(ascii_path, ascii_bulletin(table));
  return write_score_page(ansi_path, ansi, ascii_path);
}

std::optional<std::string> write_score_page(const std::string& ansi_path, std::string_view ansi,
                                            const std::string& other_bulletin) {
  const std::string page = html_page_path(ansi_path);
  std::string reason;
  FileFailure why;
  // By the files, not the names: "b.html" and "./b.html", or a link to the
  // bulletin, are the bulletin too.
  if (same_file(page, ansi_path) || (!other_bulletin.empty() && same_file(page, other_bulletin))) {
    reason = "the name of a bulletin, which it would overwrite";
  } else if (!write_file_atomic(page, ansi_to_html_page(ansi, html_page_title(ansi_path)), &why)) {
    reason = os_reason(why.os_errno);
  } else {
    return std::nullopt;
  }
  std::string shown = page;
  mask_control_bytes(shown);
  return "zarnkrow: " + shown + ": " + reason + " (the score page was not written)\n";
}

ScoreListRow score_list_row(int position, std::string_view name, std::string_view score, std::string_view date) {
  ScoreListRow row;
  row.position = (position < 10 ? " " : "") + std::to_string(position) + ". ";
  row.name = fit(name, kListNameWidth);
  const std::string money = name.empty() ? std::string() : format_money(score);
  row.money = repeat(' ', 8) + fit(money, static_cast<int>(kMoneyTextMax));
  row.date = std::string(date);
  return row;
}

}  // namespace zarn
