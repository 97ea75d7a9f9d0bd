// Wires the real platform to the door and runs one call.
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "door/caller_charset.h"
#include "door/door.h"
#include "door/drop_file.h"
#include "game/game.h"
#include "platform/clock_real.h"
#include "platform/console_curses.h"
#include "platform/console_text.h"
#include "platform/line_open.h"
#include "platform/shell.h"
#include "platform/signals.h"
#include "platform/waiter_poll.h"

int main(int argc, char** argv) {
  using namespace zarn;
  install_signal_handlers();
  // The caller's character set: cp437 unless DOOR_CHARSET names another.
  const char* charset_name = std::getenv("DOOR_CHARSET");
  std::optional<Charset> charset = parse_charset(charset_name ? charset_name : "");
  if (!charset) {
    std::fputs("zarnkrow: DOOR_CHARSET must be cp437 or utf8\n"
               "usage: zarnkrow [OPTION]... [DROPFILE]\n", stderr);
    return 2;
  }
  std::string tail = command_tail(argc, argv);
  const char* door_line = std::getenv("DOOR_LINE");
  DropFileResult drop = read_drop_file(tail);
  if (drop.error) {
    // Which line the BBS meant is not known without the drop file: keep the
    // error off DOOR_LINE's line and off standard input and output alike.
    std::vector<DeviceId> maybe_line = line_devices(choose_line(door_line, -1, 0, 0));
    maybe_line.push_back(device_of_fd(0));
    maybe_line.push_back(device_of_fd(1));
    show_console_line(*drop.error, maybe_line);
    return 1;
  }
  SessionRecord& rec = drop.record;
  LineOpener opener = make_line_opener(door_line, rec.door32_handle, rec.door32_comm_type);
  opener = use_charset(*charset, rec, std::move(opener));
  // The console is never the caller's own terminal. Local mode opens no line.
  std::vector<DeviceId> line;
  if (rec.drop_file_type != kDropLocal) {
    line = line_devices(choose_line(door_line, rec.door32_handle, rec.door32_comm_type,
                                    integer_text_value(rec.port_text)));
  }
  std::unique_ptr<Console> console = open_console(line);
  if (rec.drop_file_type == kDropLocal && !console->available()) {
    std::fputs("zarnkrow: local play needs a console (a terminal); none is available.\n", stderr);
    return 1;
  }
  RealClock clock;
  PollWaiter waiter;
  Console& con = *console;
  Platform platform{clock, con, waiter, opener, [&con] { run_sysop_shell(con); }};
  int status = 0;
  {
    Door door(platform);
    door.session = rec;
    try {
      run_call(door, tail);
    } catch (const CallEnded& end) {
      status = end.status;
    }
  }
  console.reset();  // restores the terminal as the door found it
  return status;
}
