#pragma once
// The league's standings as a door entry of their own (`zarnkrow --league
// DROPFILE`): the bulletin the league's toss wrote in the working directory,
// shown to the caller through the whole door layer, then back to the BBS.
// Nothing of the player file is read or written.
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"

namespace zarn {

inline constexpr char kLeagueAnsiBulletin[] = "ZARNLEAG.ANS";
inline constexpr char kLeagueAsciiBulletin[] = "ZARNLEAG.ASC";
/// What a caller reads before the first toss has written any standings.
inline constexpr char kNoStandingsText[] = "The league has no standings yet.";
/// Bulletin lines shown before the caller is asked for Enter.
inline constexpr int kLeaguePageLines = 20;

/// The bulletins a caller may be shown, the best first: an ANSI caller gets
/// the ANSI one (the plain one when there is none), every other caller the
/// plain one alone (AVATAR terminals need not read ANSI).
std::vector<std::string> league_bulletins_for(int graphics_mode);

/// The bulletin cut into pages of kLeaguePageLines lines, each line with its
/// line end; a last line without one is a line too.
std::vector<std::string> league_pages(std::string_view bulletin);

/// The whole entry after the drop file has been read: the door start (plain
/// callers served), the standings a page at a time, Enter, the closing
/// lines. Ends by throwing CallEnded from door_exit.
[[noreturn]] void run_league_view(Door& door, const std::string& command_tail);

}  // namespace zarn
