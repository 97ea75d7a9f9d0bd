// Wires the real platform to the door and runs one call.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "call/call_log_line.h"
#include "call/league_view.h"
#include "call/reset_scores.h"
#include "call/run_call.h"
#include "cli/options.h"
#include "door/caller_charset.h"
#include "door/door.h"
#include "door/drop_file.h"
#include "door/node_number.h"
#include "door/start_up_plan.h"
#include "league/command_line.h"
#include "league/league_main.h"
#include "monitor/console_monitor.h"
#include "monitor/monitor_listing.h"
#include "monitor/monitor_view.h"
#include "platform/console/console_curses.h"
#include "platform/console/console_text.h"
#include "platform/lines/line_open.h"
#include "platform/process/clock_real.h"
#include "platform/process/shell.h"
#include "platform/process/signals.h"
#include "platform/process/standard_error.h"
#include "platform/process/waiter_poll.h"

namespace {
// The flow control the door asks of every line it opens: RTS/CTS.
constexpr int kLineFlow = 2;
}  // namespace

int main(int argc, char** argv) {
  using namespace zarn;
  // `zarnkrow league ...`: the league's commands, run from the BBS's event.
  if (league::is_league_command(argc, argv)) return league::league_main(argc, argv);
  // `zarnkrow reset-scores [DIR]`: the scores start over, never during a call.
  if (argc > 1 && std::string(argv[1]) == "reset-scores") return reset_scores_main(argc, argv);
  // The command line first: a bad one reads and writes nothing.
  const Options opts =
      parse_options(argc, argv, {std::getenv("DOOR_LINE"), std::getenv("DOOR_CONSOLE"), std::getenv("DOOR_CHARSET")});
  switch (opts.mode) {
    case RunMode::kHelp:
      std::fputs(usage_text().c_str(), stdout);
      return 0;
    case RunMode::kVersion:
      std::fputs(version_line().c_str(), stdout);
      return 0;
    case RunMode::kBad:
      std::fprintf(stderr, "zarnkrow: %s\n%s", opts.error.c_str(), usage_line().c_str());
      return 2;
    case RunMode::kMonitor:
      return opts.monitor ? attach_monitor(*opts.monitor) : list_calls();
    case RunMode::kCall:
    case RunMode::kLeague:
      break;
  }
  const std::string& tail = opts.command_tail;

  install_signal_handlers();
  RealClock clock;
  // The line is chosen and opened before the door opens anything of its own
  // (the console, the monitor's socket), so that a descriptor the BBS never
  // passed is reported as not open instead of being one of the door's.
  const StartUpPlan plan =
      plan_start_up({read_drop_file(tail), opts.line, sysop_terminal_present({}, opts.console), stdio_handed_over()});
  if (plan.drop_error) {
    // Which line the BBS meant is not known without the drop file: keep the
    // error off that line and off standard input and output alike.
    std::vector<DeviceId> keep_off = line_devices(plan.line);
    keep_off.push_back(device_of_fd(0));
    keep_off.push_back(device_of_fd(1));
    show_console_line(*plan.drop_error, plan.drop_log, keep_off, opts.console);
    return 1;
  }
  SessionRecord rec = plan.record;
  const LineChoice& choice = plan.line;
  // From here every line for standard error is the call's: it goes to the
  // call log too once the call starts, and only there where standard error
  // is the caller's line.
  const int node = resolve_node(opts.node, rec, process_id());
  CallLogCopy notes(clock, node);
  route_error_lines(notes.copy(), !plan.opens_line || !standard_error_is_line(line_devices(choice)));
  for (const std::string& note : plan.notes) error_line(note);
  std::unique_ptr<Line> opened;
  if (plan.opens_line) {
    std::string err;
    opened = open_line(choice, kLineFlow, &err);
    if (!opened) {
      error_line("zarnkrow: " + err + "\n");
      return plan.status_unopened;
    }
  }
  LineOpener opener = use_charset(opts.charset, rec, opened_line_opener(std::move(opened)));
  // The console is never the caller's own terminal.
  std::vector<DeviceId> line;
  if (plan.opens_line) line = line_devices(choice);
  std::unique_ptr<Console> terminal = open_console(line, opts.console);
  if (!terminal->available() && plan.without_console) {
    error_line(plan.without_console->note);
    return plan.without_console->status;
  }
  notes.start();
  // Every call also serves its console to the sysop monitor.
  std::unique_ptr<MonitorConsole> console = serve_console(std::move(terminal), node);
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
  const std::vector<std::string>& monitor_notes = console->server().notes();
  errors.insert(errors.end(), monitor_notes.begin(), monitor_notes.end());
  console.reset();  // restores the terminal as the door found it; removes the socket
  // The BBS logs the door's standard error: one line per run-time error.
  for (const std::string& text : errors) error_line(text);
  return status;
}
