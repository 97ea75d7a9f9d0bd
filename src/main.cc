// Wires the real platform to the door and runs one call.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/options.h"
#include "door/caller_charset.h"
#include "door/door.h"
#include "door/drop_file.h"
#include "door/node_number.h"
#include "game/game.h"
#include "platform/clock_real.h"
#include "platform/console_curses.h"
#include "monitor/console_monitor.h"
#include "platform/console_text.h"
#include "platform/line_open.h"
#include "monitor/monitor_client.h"
#include "platform/shell.h"
#include "platform/signals.h"
#include "platform/waiter_poll.h"

int main(int argc, char** argv) {
  using namespace zarn;
  // The command line first: a bad one reads and writes nothing.
  const Options opts =
      parse_options(argc, argv, {std::getenv("DOOR_LINE"), std::getenv("DOOR_CONSOLE"), std::getenv("DOOR_CHARSET")});
  switch (opts.mode) {
    case RunMode::kHelp: std::fputs(usage_text().c_str(), stdout); return 0;
    case RunMode::kVersion: std::fputs(version_line().c_str(), stdout); return 0;
    case RunMode::kBad: std::fprintf(stderr, "zarnkrow: %s\n%s", opts.error.c_str(), usage_line().c_str()); return 2;
    case RunMode::kMonitor: return run_monitor(opts.monitor);
    case RunMode::kCall: break;
  }
  const char* door_line = opts.line.empty() ? nullptr : opts.line.c_str();
  const std::string& tail = opts.command_tail;

  install_signal_handlers();
  DropFileResult drop = read_drop_file(tail);
  if (drop.error) {
    // Which line the BBS meant is not known without the drop file: keep the
    // error off DOOR_LINE's line and off standard input and output alike.
    std::vector<DeviceId> maybe_line = line_devices(choose_line(door_line, -1, 0, 0));
    maybe_line.push_back(device_of_fd(0));
    maybe_line.push_back(device_of_fd(1));
    show_console_line(*drop.error, maybe_line, opts.console);
    return 1;
  }
  SessionRecord& rec = drop.record;
  LineOpener opener = make_line_opener(door_line, rec.door32_handle, rec.door32_comm_type);
  opener = use_charset(opts.charset, rec, std::move(opener));
  // The console is never the caller's own terminal. Local mode opens no line.
  const bool local = rec.drop_file_type == kDropLocal;
  const LineChoice choice =
      choose_line(door_line, rec.door32_handle, rec.door32_comm_type, integer_text_value(rec.port_text));
  std::vector<DeviceId> line;
  if (!local) line = line_devices(choice);
  std::unique_ptr<Console> terminal = open_console(line, opts.console);
  if (local && !terminal->available()) {
    std::fputs("zarnkrow: local play needs a console (a terminal); none is available.\n", stderr);
    return 1;
  }
  if (!local && !terminal->available() && choice.kind == LineChoice::kNone) {
    // The commonest wrong door entry: the BBS hands the caller over on
    // standard input and the drop file says port 0.
    std::fputs("zarnkrow: this call has no line to the caller and no console, so nobody could answer it;"
               " set DOOR_LINE=stdio (or --line stdio) when the BBS hands the caller over on standard input"
               " and output, DOOR_LINE=fd:N for a descriptor it passes.\n",
               stderr);
    return 1;
  }
  // Every call also serves its console to the sysop monitor.
  std::unique_ptr<MonitorConsole> console =
      serve_console(std::move(terminal), resolve_node(opts.node, rec, process_id()));
  RealClock clock;
  PollWaiter waiter;
  Console& con = *console;
  Platform platform{clock, con, waiter, opener, [&con] { run_sysop_shell(con); }};
  int status = 0;
  std::vector<std::string> errors;
  {
    Door door(platform);
    door.session() = rec;
    console->set_info([&door] { return door.monitor_info(); });
    try {
      run_call(door, tail);
    } catch (const CallEnded& end) {
      status = end.status;
    }
    errors = door.run_errors();
    console->set_info(nullptr);
  }
  console.reset();  // restores the terminal as the door found it; removes the socket
  // The BBS logs the door's standard error: one line per run-time error.
  for (const std::string& text : errors) std::fputs(text.c_str(), stderr);
  return status;
}
