#include "records/player_file.h"

#include <utility>

#include "codec/money.h"
#include "codec/text_ops.h"
#include "platform/run_error.h"
#include "records/sequential.h"

namespace zarn {
namespace {

// The lookup ignores the case of A-Z only, as the BBS's names are compared;
// code page 437 letters above 127 stay as they are.
std::string upper_az(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Both sides in their stored form: a name with a double quote was written
// with an apostrophe, and must still find its row on the next call. The
// drop-file reader shows control bytes in a caller's name as "?"; a row
// written with the raw bytes before that still belongs to the same caller.
std::string lookup_key(std::string_view name) {
  std::string key = upper_az(stored_field(name));
  mask_control_bytes(key);
  return key;
}

PlayerRow read_row(SequentialReader& in) {
  PlayerRow row;
  row.name = in.next_field();
  row.date = in.next_field();
  row.score = in.next_field();
  return row;
}

void ensure_slot(PlayerTable& table, int slot) {
  if (static_cast<int>(table.rows.size()) <= slot) table.rows.resize(slot + 1);
}

int month_number(std::string_view date) { return static_cast<int>(score_value(date.substr(0, 2))); }

}  // namespace

PlayerTable parse_player_file(std::string_view bytes, std::string_view lookup_name, std::string_view today) {
  SequentialReader in{std::string(bytes)};
  PlayerTable table;
  table.lookup_name = std::string(lookup_name);
  table.file_bytes = std::string(bytes);
  // The header is last month's champion and is never taken for the caller.
  table.rows[kHeaderSlot] = read_row(in);
  const std::string key = lookup_key(lookup_name);
  while (!in.at_end()) {
    // A file of more than 51 lines is a sysop's hand edit: the extra rows are
    // kept (the table grows) so that the next write does not drop them, and
    // the table counts as full, so no new caller joins them.
    ++table.count;
    ensure_slot(table, table.count);
    PlayerRow& row = table.rows[table.count];
    row = read_row(in);
    if (lookup_key(row.name) == key) {
      table.matched_name = row.name;
      table.last_played = row.date;
      row.date = std::string(today);
      table.account = score_value(row.score);
      table.player_slot = table.count;
    }
    if (table.count >= kLastPlayerSlot) table.full = 1;
  }
  return table;
}

std::string format_player_file(const PlayerTable& table) {
  std::string out;
  for (int slot = kHeaderSlot; slot <= table.count; ++slot) {
    const PlayerRow& r = table.rows[slot];
    out += format_quoted_line({r.name, r.date, r.score});
  }
  return out;
}

bool no_room(const PlayerTable& table) { return table.full != 0 && table.matched_name.empty(); }

bool month_changed(const PlayerTable& table, std::string_view today) {
  return month_number(today) != month_number(table.rows[kHeaderSlot].date);
}

bool roll_month(PlayerTable& table, std::string_view today) {
  if (!month_changed(table, today)) return false;
  // Every write is sorted, so slot 2 is the best of the old month; with no
  // players it is empty and the header becomes an empty champion.
  PlayerRow header{{}, std::string(today), {}};
  if (table.count >= kFirstPlayerSlot) {
    header.name = table.rows[kFirstPlayerSlot].name;
    header.score = table.rows[kFirstPlayerSlot].score;
  }
  table.rows.assign(kLastPlayerSlot + 1, PlayerRow{});
  table.rows[kHeaderSlot] = std::move(header);
  table.count = kHeaderSlot;
  table.full = 0;
  table.matched_name.clear();
  table.last_played.clear();
  table.account = 0;
  table.player_slot = 0;
  return true;
}

void create_player(PlayerTable& table, std::string name, std::string_view today) {
  table.account = 0;
  table.matched_name = stored_field(name);
  ++table.count;
  ensure_slot(table, table.count);
  table.rows[table.count] = PlayerRow{table.matched_name, std::string(today), score_text(0)};
  table.player_slot = table.count;
}

void update_caller_row(PlayerTable& table, std::string_view today) {
  for (int slot = kFirstPlayerSlot; slot <= table.count; ++slot) {
    PlayerRow& r = table.rows[slot];
    if (r.name == table.matched_name) {
      r.date = std::string(today);
      r.score = score_text(table.account);
      return;
    }
  }
}

int find_player(const PlayerTable& table, std::string_view name) {
  for (int slot = kFirstPlayerSlot; slot <= table.count; ++slot) {
    if (table.rows[slot].name == name) return slot;
  }
  const std::string key = lookup_key(name);
  int found = 0;
  for (int slot = kFirstPlayerSlot; slot <= table.count; ++slot) {
    if (lookup_key(table.rows[slot].name) == key) found = slot;
  }
  return found;
}

void sort_players(PlayerTable& table) {
  // A bubble sort whose passes stop at the last swap of the pass before: it
  // only ever swaps on "strictly greater", which keeps equal scores in order.
  std::vector<double> value(table.count + 1, 0.0);
  for (int slot = kFirstPlayerSlot; slot <= table.count; ++slot) {
    value[slot] = score_value(table.rows[slot].score);
  }
  int limit = table.count;
  int last_swap = 0;
  do {
    last_swap = 0;
    for (int i = kFirstPlayerSlot; i <= limit - 1; ++i) {
      if (value[i + 1] > value[i]) {
        std::swap(table.rows[i], table.rows[i + 1]);
        std::swap(value[i], value[i + 1]);
        last_swap = i;
      }
    }
    if (last_swap != 0) limit = last_swap;
  } while (last_swap != 0);
  // The caller's slot moved with the rows; keep it pointing at their row.
  if (table.player_slot != 0) {
    for (int slot = kFirstPlayerSlot; slot <= table.count; ++slot) {
      if (table.rows[slot].name == table.matched_name) {
        table.player_slot = slot;
        break;
      }
    }
  }
}

PlayerTable load_player_file(const std::string& path, std::string_view lookup_name, std::string_view today) {
  return load_data_file(path, [&](std::string_view bytes) { return parse_player_file(bytes, lookup_name, today); });
}

void write_player_file(const std::string& path, const PlayerTable& table) {
  write_data_file(path, format_player_file(table));
}

}  // namespace zarn
