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
#include "game/league_view.h"
#include "league/league_main.h"
#include "platform/clock_real.h"
#include "platform/console_curses.h"
#include "monitor/console_monitor.h"
#include "platform/console_text.h"
#include "platform/line_open.h"
#include "monitor/monitor_client.h"
#include "platform/shell.h"
#include "platform/signals.h"
#include "platform/waiter_poll.h"
#include "game/call_log_line.h"

namespace {
// The flow control the door asks of every line it opens: RTS/CTS.
constexpr int kLineFlow = 2;
}  // namespace

int main(int argc, char** argv) {
  using namespace zarn;
  // `zarnkrow league ...`: the league's commands, run from the BBS's event.
  if (argc > 1 && std::string(argv[1]) == "league") return league::league_main(argc, argv);
  // The command line first: a bad one reads and writes nothing.
  const Options opts =
      parse_options(argc, argv, {std::getenv("DOOR_LINE"), std::getenv("DOOR_CONSOLE"), std::getenv("DOOR_CHARSET")});
  switch (opts.mode) {
    case RunMode::kHelp: std::fputs(usage_text().c_str(), stdout); return 0;
    case RunMode::kVersion: std::fputs(version_line().c_str(), stdout); return 0;
    case RunMode::kBad: std::fprintf(stderr, "zarnkrow: %s\n%s", opts.error.c_str(), usage_line().c_str()); return 2;
    case RunMode::kMonitor: return run_monitor(opts.monitor);
    case RunMode::kCall:
    case RunMode::kLeague: break;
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
    show_console_line(*drop.error, drop.log, maybe_line, opts.console);
    return 1;
  }
  for (const std::string& warning : drop.warnings) std::fprintf(stderr, "zarnkrow: %s\n", warning.c_str());
  SessionRecord& rec = drop.record;
  // The line is chosen and opened before the door opens anything of its own
  // (the console, the monitor's socket), so that a descriptor the BBS never
  // passed is reported as not open instead of being one of the door's.
  // Local mode opens no line.
  const bool local = rec.drop_file_type == kDropLocal;
  LineChoice choice =
      choose_line(door_line, rec.door32_handle, rec.door32_comm_type, integer_text_value(rec.port_text));
  if (!local && !door_line && rec.drop_file_type == kDropDoor32 && rec.door32_comm_type == 0 &&
      stdio_handed_over() && !sysop_terminal_present({}, opts.console)) {
    // DOOR32.SYS comm type 0 is local play at a console; without one, a BBS
    // that wrote it for a door run on standard input and output handed the
    // caller over there.
    choice = *line_named("stdio");
    rec.port_text = "1";
  }
  std::unique_ptr<Line> opened;
  if (!local) {
    if (choice.from_port) {
      // BBS packages that hand every caller over on standard input and
      // output write "COM1:" too: the log says which device the door took.
      std::string file = rec.drop_file_path.substr(rec.drop_file_path.rfind('/') + 1);
      std::fprintf(stderr,
                   "zarnkrow: %s port COM%s: using %s; set DOOR_LINE=stdio where the BBS hands the caller over"
                   " on standard input and output\n",
                   file.c_str(), std::to_string(integer_text_value(rec.port_text)).c_str(), choice.path.c_str());
    }
    std::string err;
    opened = open_line(choice, kLineFlow, &err);
    if (!opened) {
      std::fprintf(stderr, "zarnkrow: %s\n", err.c_str());
      // A connect the BBS refused or never took is a caller already gone.
      return choice.kind == LineChoice::kTcp ? 0 : 1;
    }
  }
  LineOpener opener = use_charset(opts.charset, rec, opened_line_opener(std::move(opened)));
  // The console is never the caller's own terminal.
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
  const int node = resolve_node(opts.node, rec, process_id());
  std::unique_ptr<MonitorConsole> console = serve_console(std::move(terminal), node);
  RealClock clock;
  const int64_t call_start_ms = clock.steady_ms();
  PollWaiter waiter;
  Console& con = *console;
  // The call keeps answering its monitors while the sysop is in the shell.
  auto shell = [&console, &con] {
    console->begin_shell();
    run_sysop_shell(con, {console->server().wait_fd(), [&console] { console->serve_in_shell(); }});
    console->end_shell();
  };
  Platform platform{clock, con, waiter, opener, shell};
  int status = 0;
  std::vector<std::string> errors;
  {
    Door door(platform);
    door.session() = rec;
    door.set_charset(opts.charset, opts.ask_charset);
    console->set_info([&door] { return door.monitor_info(); });
    try {
      if (opts.mode == RunMode::kLeague) {
        run_league_view(door, tail);
      } else {
        run_call(door, tail);
      }
    } catch (const CallEnded& end) {
      status = end.status;
    }
    errors = door.run_errors();
    errors.insert(errors.end(), door.outcome().notes.begin(), door.outcome().notes.end());
    if (auto failed = log_call(door, node, clock.steady_ms() - call_start_ms)) errors.push_back(*failed);
    console->set_info(nullptr);
  }
  console.reset();  // restores the terminal as the door found it; removes the socket
  // The BBS logs the door's standard error: one line per run-time error.
  for (const std::string& text : errors) std::fputs(text.c_str(), stderr);
  return status;
}
