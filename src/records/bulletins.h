#pragma once
// The two score bulletins the BBS shows its users (one with ANSI colour, one
// plain), and the rows of the score list screen. Both bulletins are derived
// data, rewritten whole on every record update and never read back.
#include <optional>
#include <string>
#include <string_view>

#include "records/champion.h"
#include "records/player_file.h"

namespace zarn {

/// The bulletins list slots 2 to 11, numbered 1 to 10.
inline constexpr int kBulletinRows = 10;

/// The ANSI bulletin: a box in code page 437 with both champions and the top
/// ten of the (already sorted) table, CR LF lines.
std::string ansi_bulletin(const PlayerTable& table, const Champion& all_time);

/// The plain bulletin: last month's champion and the top ten, 40-column lines.
std::string ascii_bulletin(const PlayerTable& table);

/// Writes both bulletins (ANSI first), then the web page of the ANSI one
/// beside it (html_page_path). Both names empty, as in local play, writes
/// nothing; one empty or invalid name throws RunError 64. The page is no
/// file the BBS reads: a page that cannot be written is a line for the
/// BBS's log (returned), not a failure of the call.
std::optional<std::string> write_bulletins(const std::string& ansi_path, const std::string& ascii_path,
                                           const PlayerTable& table, const Champion& all_time);

/// Writes the web page of the ANSI bulletin `ansi` beside `ansi_path`; the
/// line for the BBS's log when it could not, or when the page's name is a
/// bulletin's own (a bulletin named "x.html" is never overwritten).
std::optional<std::string> write_score_page(const std::string& ansi_path, std::string_view ansi,
                                            const std::string& other_bulletin = "");

/// One row of the score list, one text per colour: position and money in
/// bright white, name in bright cyan, date in yellow; printed in that order.
struct ScoreListRow {
  std::string position;  ///< " 1. " to " 9. ", then "10. " and up
  std::string name;      ///< cut or padded to 25 characters
  std::string money;     ///< 8 blanks and the money text padded to 16 (empty for an empty name)
  std::string date;      ///< as stored
};

/// Builds a score list row for list position `position` (1 upward).
ScoreListRow score_list_row(int position, std::string_view name, std::string_view score, std::string_view date);

}  // namespace zarn
