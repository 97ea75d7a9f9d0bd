// The drop-file readers fed arbitrary files: the first byte picks the format
// (1-9), the rest is the file. A file that parses then starts a door on the
// fakes, so whatever a BBS (or a caller who chose a strange name) puts in
// the fields also goes through the caller-name rule, the number texts, the
// door clock and the status rows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/drop_file.h"
#include "testing/fakes.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "drop-file invariant broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int type = data[0] % 9 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string path = "/bbs/DROPFILE";

  // The format test reads any tail, whatever bytes it holds.
  const int detected = zarn::detect_drop_file_type(bytes.substr(0, 256));
  if (detected < zarn::kDropNone || detected > zarn::kDropDoor32 || detected == zarn::kDropLocal) {
    fail("detection gave no format number");
  }

  zarn::SessionRecord record;
  record.drop_file_path = path;
  record.drop_file_type = type;
  std::vector<std::string> warnings;
  std::optional<zarn::DropFileError> error = zarn::parse_drop_file(bytes, type, path, record, &warnings);
  if (error) {
    if (error->message.rfind("ERROR: " + path, 0) != 0) fail("error line does not name the file");
    if (error->log.rfind(path + ": ", 0) != 0) fail("standard-error line does not name the file");
    return 0;
  }
  // Warnings go to the BBS's log, perhaps a terminal: never a raw byte of the file.
  for (const std::string& w : warnings) {
    if (w.rfind(path + ": line ", 0) != 0) fail("warning does not name the file and line");
    for (char c : w) {
      if (c < 0x20 || c > 0x7e) fail("warning carries a raw byte");
    }
  }
  if (type == zarn::kDropDoor32 && record.door32_handle == 0) fail("DOOR32.SYS handle 0 kept");
  if (record.door32_handle < -1) fail("negative DOOR32.SYS handle kept");

  zarn::testing::FakeWorld world;
  // An ASCII caller is asked for Enter before the door turns them away.
  world.caller_types("\r");
  zarn::Door door(world.platform);
  door.session() = record;
  door.session().loaded_flag = 1;
  try {
    door.door_start();
    door.minutes_left();
    door.seconds_left();
  } catch (const zarn::CallEnded&) {
    // Turned away (ASCII) or out of time at once: both end the call.
  }
  const zarn::Screen& s = door.screen();
  if (s.cursor_row < 1 || s.cursor_row > zarn::kScreenRows || s.cursor_col < 1 || s.cursor_col > zarn::kScreenCols) {
    fail("hardware cursor off the screen");
  }
  return 0;
}
