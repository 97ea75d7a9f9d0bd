#pragma once
// The league's bulletins, in the style of the door's own score bulletins:
// ZARNLEAG.ANS (ANSI colour, code page 437 box) and ZARNLEAG.ASC (plain),
// CR LF lines, at most 80 columns; names and BBS names cut to their columns.
#include <string>
#include <vector>

#include "league/standings.h"

namespace zarn::league {

inline constexpr char kAnsiBulletinName[] = "ZARNLEAG.ANS";
inline constexpr char kAsciiBulletinName[] = "ZARNLEAG.ASC";
/// The bulletins list this many places at most.
inline constexpr int kLeagueBulletinRows = static_cast<int>(kStandingsRows);

std::string league_ansi_bulletin(const std::string& league, const Standings& standings);
std::string league_ascii_bulletin(const std::string& league, const Standings& standings);

/// Writes both bulletins in `dir` (the working directory), then the web page
/// of the ANSI one beside it (ZARNLEAG.html); false with the file and the
/// reason in `err`. A page that cannot be written is a line in `notes`.
bool write_league_bulletins(const std::string& dir, const std::string& league, const Standings& standings,
                            std::vector<std::string>* notes, std::string* err);

}  // namespace zarn::league
