// The sequential data-file reader fed arbitrary files, read the ways the
// door reads them: field by field, as whole lines (the configuration), as
// the player file, as the champion file and as the instructions (pairs of a
// text and a colour code). The only failure allowed is RunError 62, reading
// past the end; a table read back from what it writes must be the same.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/run_error.h"
#include "records/champion.h"
#include "records/player_file.h"
#include "records/sequential.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "sequential-file invariant broken: %s\n", what);
  std::abort();
}

template <typename F>
bool past_end(F&& read) {
  try {
    read();
    return false;
  } catch (const zarn::RunError& e) {
    if (e.number != zarn::kErrPastEnd) fail("a read failed with an error other than 62");
    return true;
  }
}

void read_fields(const std::string& bytes) {
  zarn::SequentialReader in{bytes};
  // Every field takes at least one byte (its comma or its line end), so a
  // reader that gives more fields than that is not moving on.
  size_t fields = 0;
  for (;;) {
    const bool at_end = in.at_end();
    std::string field;
    const bool ended = past_end([&] { field = in.next_field(); });
    if (ended != at_end) fail("at_end disagrees with next_field");
    if (ended) break;
    if (field.size() > bytes.size()) fail("a field longer than the file");
    if (++fields > bytes.size() + 1) fail("the reader gives fields without moving on");
  }
}

void read_lines(std::string_view bytes, size_t count) {
  std::vector<std::string> lines;
  if (past_end([&] { lines = zarn::parse_whole_lines(bytes, count); })) return;
  if (lines.size() != count) fail("parse_whole_lines gave the wrong number of lines");
  size_t total = 0;
  for (const std::string& l : lines) {
    if (l.find_first_of("\r\n") != std::string::npos) fail("a whole line holds a line end");
    total += l.size();
  }
  if (total > bytes.size()) fail("whole lines longer than the file");
}

bool same_stored(const zarn::PlayerRow& a, const zarn::PlayerRow& b) {
  return zarn::stored_field(a.name) == b.name && zarn::stored_field(a.date) == b.date &&
         zarn::stored_field(a.score) == b.score;
}

void read_player_file(std::string_view bytes, std::string_view name) {
  const std::string today = "12-22-2026";
  zarn::PlayerTable table;
  if (past_end([&] { table = zarn::parse_player_file(bytes, name, today); })) return;
  if (table.count < zarn::kHeaderSlot) fail("a table without its header");
  if (static_cast<int>(table.rows.size()) <= std::max(table.count, zarn::kLastPlayerSlot)) {
    fail("a table smaller than its rows");
  }
  if (table.player_slot < 0 || table.player_slot > table.count || table.player_slot == zarn::kHeaderSlot) {
    fail("the caller's slot is not a player row");
  }
  if (!table.matched_name.empty() && table.player_slot < zarn::kFirstPlayerSlot) {
    fail("a matched name without a slot");
  }
  if (table.full != (table.count >= zarn::kLastPlayerSlot ? 1 : 0)) fail("full flag wrong");

  // What the door writes it must read back as the same rows.
  const std::string written = zarn::format_player_file(table);
  zarn::PlayerTable again;
  if (past_end([&] { again = zarn::parse_player_file(written, name, today); })) {
    fail("the written player file does not read back");
  }
  if (again.count != table.count) fail("the written player file has another row count");
  for (int slot = zarn::kHeaderSlot; slot <= table.count; ++slot) {
    if (!same_stored(table.rows[slot], again.rows[slot])) fail("a row changed on the way through the file");
  }
  zarn::sort_players(table);
  zarn::roll_month(table, "01-05-2027");
  (void)zarn::no_room(table);
}

void read_champion(std::string_view bytes) {
  zarn::Champion c;
  if (past_end([&] { c = zarn::parse_champion(bytes); })) return;
  zarn::Champion again;
  if (past_end([&] { again = zarn::parse_champion(zarn::format_champion(c)); })) {
    fail("the written champion file does not read back");
  }
  if (zarn::stored_field(c.name) != again.name || zarn::stored_field(c.date) != again.date ||
      zarn::stored_field(c.score) != again.score) {
    fail("the champion changed on the way through the file");
  }
  (void)zarn::beats_all_time(c.score, again);
}

// As the instructions screen reads its file: a text and a colour code per
// line, until only blanks remain; an odd field count reads past the end.
void read_instructions(const std::string& bytes) {
  zarn::SequentialReader in{bytes};
  size_t pairs = 0;
  past_end([&] {
    while (!in.at_end()) {
      std::string text = in.next_field();
      std::string code = in.next_field();
      if (++pairs > bytes.size()) fail("the instructions never end");
    }
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t line_count = data[0] & 0x0F;
  const std::string_view name = (data[0] & 0x80) ? std::string_view() : std::string_view("JOHN SMITH");
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  read_fields(bytes);
  read_lines(bytes, line_count);
  read_player_file(bytes, name);
  read_champion(bytes);
  read_instructions(bytes);
  return 0;
}
