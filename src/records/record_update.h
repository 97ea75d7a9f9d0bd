#pragma once
// The record update when several nodes share one working directory: the
// monthly reset and the update on the way out run under one lock, read the
// files again and apply only this call's change to them, so that calls that
// overlap lose nothing. With one node the files come out as they always did.
#include <chrono>
#include <string>
#include <string_view>

#include "records/player_file.h"

namespace zarn {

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
