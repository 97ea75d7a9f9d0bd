#pragma once
// The player file "ZARN.dat": line 1 is last month's champion, the lines after
// it the players of this month, best first. It is read whole at the start of a
// call and written whole on the way out.
#include <string>
#include <string_view>
#include <vector>

#include "records/champion.h"

namespace zarn {

/// The player file's name in the working directory.
inline constexpr char kPlayerFileName[] = "ZARN.dat";
/// Slot 1 is the header; slots 2 to 51 hold the 50 players a table has room for.
inline constexpr int kHeaderSlot = 1;
inline constexpr int kFirstPlayerSlot = 2;
inline constexpr int kLastPlayerSlot = 51;

/// One line of the player file.
struct PlayerRow {
  std::string name;
  std::string date;   ///< MM-DD-YYYY of the last save (the header: of the last reset)
  std::string score;  ///< number text, " 1250"
};

/// The player file in memory, with the caller's place in it.
struct PlayerTable {
  /// Indexed by slot; slot 0 is never used. Always at least slots 0 to 51. A
  /// hand-made file of more lines grows it so that no row is lost on the write.
  std::vector<PlayerRow> rows = std::vector<PlayerRow>(kLastPlayerSlot + 1);
  int count = kHeaderSlot;   ///< the last filled slot
  int full = 0;              ///< 1 once slot 51 was filled while reading the file
  std::string matched_name;  ///< the caller's name as stored, empty while not in the table
  std::string last_played;   ///< the caller's date before this call, empty for a new player
  double account = 0;        ///< the caller's money
  int player_slot = 0;       ///< the caller's slot, 0 when none
  std::string lookup_name;   ///< the name the caller was looked up by
  /// The file's bytes as this call last read or wrote them: when the file
  /// still holds them at the record update, no other node has written since.
  std::string file_bytes;
};

/// Reads the file's text into a table and looks the caller up (A-Z case
/// ignored, the last match wins; the matched row's date becomes today).
/// Throws RunError 62 when the text holds not even a header record.
PlayerTable parse_player_file(std::string_view bytes, std::string_view lookup_name, std::string_view today);

/// The file's text: slots 1 to count, three quoted fields a line, CR LF.
std::string format_player_file(const PlayerTable& table);

/// True when the caller must be turned away: the table is full and holds no row of theirs.
bool no_room(const PlayerTable& table);

/// True when today's month differs from the month of the header's date.
bool month_changed(const PlayerTable& table, std::string_view today);

/// The monthly reset in memory: when today's month differs from the header
/// date's, slot 2 (the best of the old month) becomes the header dated today,
/// every player row and the caller's place go. Returns whether it happened;
/// format_player_file then gives the header-only file.
bool roll_month(PlayerTable& table, std::string_view today);

/// Adds the caller as a new player with an account of 0. A double quote in the
/// name is stored as an apostrophe, and matched name takes that stored form,
/// so that the save finds the row and the next call's lookup matches it.
void create_player(PlayerTable& table, std::string name, std::string_view today);

/// The caller's row (first exact match of matched name) takes today's date
/// and the account; no row changes when none matches.
void update_caller_row(PlayerTable& table, std::string_view today);

/// The slot of `name`'s row in a table read again: the first row stored
/// exactly so, else the last that the lookup would match; 0 when none.
int find_player(const PlayerTable& table, std::string_view name);

/// Sorts slots 2 to count by score, best first; equal scores keep their order.
void sort_players(PlayerTable& table);

/// Reads the player file; throws RunError (53 missing, 62 not even a header).
PlayerTable load_player_file(const std::string& path, std::string_view lookup_name, std::string_view today);

/// Replaces the player file with the table; on failure throws RunError and
/// the old file is left as it was.
void write_player_file(const std::string& path, const PlayerTable& table);

}  // namespace zarn
