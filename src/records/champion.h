#pragma once
// The all-time champion file "champion.txt": one line of three quoted fields.
// It only ever rises: a save replaces it when the month's best beats it.
#include <string>
#include <string_view>

namespace zarn {

struct PlayerTable;

/// The champion file's name in the working directory.
inline constexpr char kChampionFileName[] = "champion.txt";

/// A champion: name, the date the score was saved, and the score's number text.
struct Champion {
  std::string name;
  std::string date;
  std::string score;
};

/// Reads the file's three fields; throws RunError 62 when it holds fewer.
Champion parse_champion(std::string_view bytes);

/// The file's text: one line of three quoted fields, CR LF.
std::string format_champion(const Champion& champion);

/// True when `score` is strictly greater, as a number, than the champion's.
bool beats_all_time(std::string_view score, const Champion& all_time);

/// When slot 2 (the best after sorting) beats the all-time champion, takes its
/// name, date and score. Returns whether the champion changed.
bool update_all_time(const PlayerTable& table, Champion& all_time);

/// Reads the champion file; throws RunError (53 missing, 62 too short).
Champion load_champion_file(const std::string& path);

/// The champion file as it is now (another node may have raised it during
/// this call); `fallback` when it cannot be read.
Champion current_champion(const std::string& path, const Champion& fallback);

/// Replaces the champion file; on failure throws RunError, the old file stays.
void write_champion_file(const std::string& path, const Champion& champion);

}  // namespace zarn
