#include "records/champion.h"

#include "codec/money.h"
#include "platform/run_error.h"
#include "records/player_file.h"
#include "records/sequential.h"

namespace zarn {

Champion parse_champion(std::string_view bytes) {
  SequentialReader in{std::string(bytes)};
  Champion c;
  c.name = in.next_field();
  c.date = in.next_field();
  c.score = in.next_field();
  return c;
}

std::string format_champion(const Champion& champion) {
  return format_quoted_line({champion.name, champion.date, champion.score});
}

bool beats_all_time(std::string_view score, const Champion& all_time) {
  return score_value(score) > score_value(all_time.score);
}

bool update_all_time(const PlayerTable& table, Champion& all_time) {
  if (table.count < kFirstPlayerSlot) return false;  // no player to crown
  const PlayerRow& best = table.rows[kFirstPlayerSlot];
  if (!beats_all_time(best.score, all_time)) return false;
  all_time = Champion{best.name, best.date, best.score};
  return true;
}

Champion load_champion_file(const std::string& path) { return load_data_file(path, parse_champion); }

Champion current_champion(const std::string& path, const Champion& fallback) {
  try {
    return load_champion_file(path);
  } catch (const RunError&) {
    return fallback;  // removed or spoilt meanwhile: what this call read still holds
  }
}

void write_champion_file(const std::string& path, const Champion& champion) {
  write_data_file(path, format_champion(champion));
}

}  // namespace zarn
