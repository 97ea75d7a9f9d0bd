#include "records/record_update.h"

#include <initializer_list>
#include <optional>
#include <utility>

#include "codec/money.h"
#include "platform/files/file_io.h"
#include "platform/files/file_lock.h"
#include "platform/run_error.h"
#include "records/bulletins.h"
#include "records/champion.h"
#include "records/html_page.h"
#include "records/sequential.h"

namespace zarn {
namespace {

int exact_slot(const PlayerTable& table, std::string_view name) {
  for (int slot = kFirstPlayerSlot; slot <= table.count; ++slot) {
    if (table.rows[slot].name == name) return slot;
  }
  return 0;
}

// Every rewrite of these files runs under the lock, so the holder is the one
// that may take away what a killed rewrite left; the age test spares a
// bulletin that another installation, with a lock of its own, writes now.
void clear_leftovers(std::initializer_list<const std::string*> paths) {
  for (const std::string* path : paths) {
    if (!path->empty()) remove_stale_temporaries(*path, kStaleTemporaryAge);
  }
}

std::optional<std::string> bytes_now(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return read_whole_file(path);
}

}  // namespace

std::string lock_path_for(const std::string& players_path) {
  const std::size_t slash = players_path.rfind('/');
  if (slash == std::string::npos) return kLockFileName;
  return players_path.substr(0, slash + 1) + kLockFileName;
}

double call_winnings(const PlayerTable& ours) {
  if (ours.matched_name.empty()) return 0;
  const int slot = exact_slot(ours, ours.matched_name);
  return ours.account - (slot != 0 ? score_value(ours.rows[slot].score) : 0.0);
}

PlayerTable merge_caller(const PlayerTable& ours, PlayerTable current, std::string_view today) {
  current.matched_name = ours.matched_name;
  current.last_played = ours.last_played;
  current.account = ours.account;
  current.player_slot = 0;
  current.lookup_name = ours.lookup_name;
  if (ours.matched_name.empty()) return current;  // the call ended before the caller had a row

  // Only the winnings are this call's: the row may have gained money on
  // another node under the same name since, or been dropped by another node's
  // monthly reset, whose new month then starts from this call's winnings.
  const double winnings = call_winnings(ours);
  int slot = find_player(current, ours.matched_name);
  if (slot == 0) {
    // Even a table that another node has filled meanwhile takes the row: the
    // loader keeps rows beyond the 50th and turns the next new callers away.
    slot = ++current.count;
    if (static_cast<int>(current.rows.size()) <= slot) current.rows.resize(slot + 1);
    current.rows[slot] = PlayerRow{ours.matched_name, std::string(today), score_text(0)};
  }
  PlayerRow& row = current.rows[slot];
  current.account = score_value(row.score) + winnings;
  current.matched_name = row.name;
  current.player_slot = slot;
  row.date = std::string(today);
  row.score = score_text(current.account);
  return current;
}

bool month_rollover(const std::string& path, PlayerTable& table, std::string_view lookup_name, std::string_view today) {
  if (!month_changed(table, today)) return false;
  FileLock lock(lock_path_for(path));
  clear_leftovers({&path});
  PlayerTable current;
  try {
    current = load_player_file(path, lookup_name, today);
  } catch (const RunError&) {
    current = table;  // gone or spoilt since the start: reset what this call read
  }
  if (!roll_month(current, today)) {
    table = std::move(current);  // another node has made this month's reset
    return false;
  }
  std::string bytes = format_player_file(current);
  write_data_file(path, bytes);
  table = parse_player_file(bytes, lookup_name, today);
  return true;
}

std::optional<std::string> save_player_records(PlayerTable& table, Champion& all_time, std::string_view today,
                                               const RecordFiles& files) {
  FileLock lock(lock_path_for(files.players));
  const std::string page = files.ansi_bulletin.empty() ? std::string() : html_page_path(files.ansi_bulletin);
  clear_leftovers({&files.players, &files.champion, &files.ansi_bulletin, &files.ascii_bulletin, &page});
  // Unchanged since this call read or wrote it, the file is the table in
  // memory, and the update runs on that table as it always did.
  bool merged = false;
  std::optional<std::string> now = bytes_now(files.players);
  if (now && *now != table.file_bytes) {
    try {
      table = merge_caller(table, parse_player_file(*now, table.lookup_name, today), today);
      merged = true;
    } catch (const RunError&) {
      // Not even a header left in it: the table in memory is the better copy.
    }
  }
  if (!merged) update_caller_row(table, today);
  sort_players(table);
  std::string bytes = format_player_file(table);
  write_data_file(files.players, bytes);
  table.file_bytes = std::move(bytes);
  all_time = current_champion(files.champion, all_time);
  if (update_all_time(table, all_time)) write_champion_file(files.champion, all_time);
  return write_bulletins(files.ansi_bulletin, files.ascii_bulletin, table, all_time);
}

}  // namespace zarn
