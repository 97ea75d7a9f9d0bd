#include "door/start_up_plan.h"

#include <utility>

namespace zarn {
namespace {

constexpr char kNoLineNoConsole[] =
    "zarnkrow: this call has no line to the caller and no console, so nobody could answer it;"
    " set DOOR_LINE=stdio (or --line stdio) when the BBS hands the caller over on standard input"
    " and output, DOOR_LINE=fd:N for a descriptor it passes.\n";
constexpr char kLocalNoConsole[] = "zarnkrow: local play needs a console (a terminal); none is available.\n";

const char* named(const std::string& line_name) { return line_name.empty() ? nullptr : line_name.c_str(); }

}  // namespace

StartUpPlan plan_start_up(const StartUpFacts& facts) {
  StartUpPlan plan;
  const DropFileResult& drop = facts.drop;
  plan.record = drop.record;
  SessionRecord& rec = plan.record;
  if (drop.error) {
    // Which line the BBS meant is not known without the drop file: the
    // error keeps off the named line and off standard input and output.
    plan.drop_error = drop.error;
    plan.drop_log = drop.log;
    plan.line = choose_line(named(facts.line_name), -1, 0, 0);
    return plan;
  }
  for (const std::string& warning : drop.warnings) plan.notes.push_back("zarnkrow: " + warning + "\n");
  if (rec.drop_file_type == kDropLocal) {
    // Local play opens no line and needs the console.
    plan.without_console = StartUpEnd{kLocalNoConsole, 1};
    return plan;
  }
  plan.opens_line = true;
  plan.line =
      choose_line(named(facts.line_name), rec.door32_handle, rec.door32_comm_type, integer_text_value(rec.port_text));
  if (facts.line_name.empty() && rec.drop_file_type == kDropDoor32 && rec.door32_comm_type == 0 &&
      facts.stdio_handed_over && !facts.sysop_terminal) {
    // DOOR32.SYS comm type 0 is local play at a console; without one, a BBS
    // that wrote it for a door run on standard input and output handed the
    // caller over there.
    plan.line = *line_named("stdio");
    rec.port_text = "1";
  }
  if (plan.line.from_port) {
    // BBS packages that hand every caller over on standard input and
    // output write "COM1:" too: the log says which device the door took.
    const std::string file = rec.drop_file_path.substr(rec.drop_file_path.rfind('/') + 1);
    plan.notes.push_back("zarnkrow: " + file + " port COM" + std::to_string(integer_text_value(rec.port_text)) +
                         ": using " + plan.line.path +
                         "; set DOOR_LINE=stdio where the BBS hands the caller over on standard input and output\n");
  }
  if (plan.line.kind == LineChoice::kTcp) plan.status_unopened = 0;
  // The commonest wrong door entry: the BBS hands the caller over on
  // standard input and the drop file says port 0.
  if (plan.line.kind == LineChoice::kNone) plan.without_console = StartUpEnd{kNoLineNoConsole, 1};
  return plan;
}

}  // namespace zarn
