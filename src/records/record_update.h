#pragma once
// The record update when several nodes share one working directory: the
// monthly reset and the update on the way out run under one lock, read the
// files again and apply only this call's change to them, so that calls that
// overlap lose nothing. With one node the files come out as they always did.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "records/player_file.h"

namespace zarn {

/// The monthly reset on disk: under the data lock the file
/// is read again; unless another node has already reset it this month, the
/// header-only file is written; the table then holds the file as it is.
/// Returns whether this call made the reset.
bool month_rollover(const std::string& path, PlayerTable& table, std::string_view lookup_name, std::string_view today);

/// Where the record update writes; bulletin names empty in local play.
struct RecordFiles {
  std::string players = kPlayerFileName;
  std::string champion = kChampionFileName;
  std::string ansi_bulletin;
  std::string ascii_bulletin;
};

/// The record update on the way out, under the data lock:
/// the caller's row, the sort, the player file, the all-time champion (file
/// rewritten only when beaten) and the two bulletins, in that order; a
/// failure throws RunError and stops there. When another node has written
/// the player file since this call read it, this call's winnings are applied
/// to the file as it is now, and the table takes what was written.
/// Returns the line for the BBS's log when the bulletin's web page could
/// not be written (the call goes on: see write_bulletins).
std::optional<std::string> save_player_records(PlayerTable& table, Champion& all_time, std::string_view today,
                                               const RecordFiles& files);

/// The lock file beside the player file; it exists only while an update runs.
inline constexpr char kLockFileName[] = "ZARN.lck";

/// A rewrite takes milliseconds: a temporary this old was left by a killed one.
inline constexpr std::chrono::seconds kStaleTemporaryAge{60};

/// The lock file's path for the player file at `players_path`.
std::string lock_path_for(const std::string& players_path);

/// This call's winnings: the account now less what the caller's row held
/// when this call last read or wrote the file (0 for a row made this call).
double call_winnings(const PlayerTable& ours);

/// Applies this call's change to `current`, the player file as another node
/// left it (read with the caller's lookup name): the caller's row, found by
/// find_player and added when missing, takes today's date and its score plus
/// the winnings. The result keeps the caller's fields of `ours`, pointing at
/// that row. Not sorted. A table full meanwhile still takes the row.
PlayerTable merge_caller(const PlayerTable& ours, PlayerTable current, std::string_view today);

}  // namespace zarn
