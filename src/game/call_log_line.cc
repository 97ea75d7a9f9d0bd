#include "game/call_log_line.h"

#include "codec/text_ops.h"
#include "door/door.h"
#include "records/call_log.h"

namespace zarn {
namespace {

// Number texts carry a leading blank when not negative; the log drops it.
std::string account_text(std::string_view number) {
  while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
  return number.empty() ? "-" : std::string(number);
}

}  // namespace

std::string_view call_end_text(CallEnd end) {
  switch (end) {
    case CallEnd::kMenuQuit: return "menu quit";
    case CallEnd::kEndOfPlay: return "end of play";
    case CallEnd::kIdle: return "idle";
    case CallEnd::kCarrierLost: return "carrier lost";
    case CallEnd::kTimeLimit: return "time limit";
    case CallEnd::kSysopKeys: return "sysop keys";
    case CallEnd::kRunError: return "run-time error";
    case CallEnd::kNoRoom: return "no room";
    case CallEnd::kRefused: return "refused";
    case CallEnd::kUnknown: break;
  }
  return "ended";
}

std::string call_log_line(const CallLogEntry& e) {
  std::string caller = e.caller;
  mask_control_bytes(caller);
  std::string line = log_timestamp(e.date, e.time);
  line += " | node " + std::to_string(e.node);
  line += " | ";
  line += call_end_text(e.end);
  line += " | " + std::to_string(e.minutes) + " min";
  line += " | " + account_text(e.account_before) + " -> " + account_text(e.account_after);
  line += " | " + e.terminal;
  line += " | " + caller;
  return line;
}

std::optional<std::string> log_call(Door& door, int node, int64_t ms_in_door) {
  CallLogEntry entry;
  entry.date = door.clock().date_text();
  entry.time = door.clock().time_text();
  entry.node = node;
  entry.caller = door.session().caller_name;
  entry.end = door.run_errors().empty() ? door.outcome().end : CallEnd::kRunError;
  entry.minutes = ms_in_door > 0 ? ms_in_door / 60000 : 0;
  entry.account_before = door.outcome().account_before;
  entry.account_after = door.outcome().account_after;
  entry.terminal = terminal_text(door.terminal());
  std::string err;
  if (append_call_log(call_log_line(entry), &err)) return std::nullopt;
  return "zarnkrow: the call log was not written: " + err + "\n";
}

}  // namespace zarn
