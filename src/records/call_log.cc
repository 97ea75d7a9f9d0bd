#include "records/call_log.h"

#include "door/door.h"
#include "platform/file_io.h"
#include "term/text_ops.h"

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

std::string log_timestamp(std::string_view date, std::string_view time) {
  // MM-DD-YYYY to YYYY-MM-DD, so the log sorts and reads as Linux logs do.
  const bool door_date = date.size() == 10 && date[2] == '-' && date[5] == '-';
  std::string when = door_date ? std::string(date.substr(6)) + "-" + std::string(date.substr(0, 5))
                               : std::string(date);
  return when + " " + std::string(time);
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
  line += " | " + caller;
  return line;
}

bool append_call_log(std::string_view line, std::string* err) {
  std::string record(line);
  record += '\n';
  return append_record(kCallLogName, record, err);
}

std::optional<std::string> log_call(Door& door, int node, int64_t ms_in_door) {
  CallLogEntry entry;
  entry.date = door.clock().date_text();
  entry.time = door.clock().time_text();
  entry.node = node;
  entry.caller = door.session.caller_name;
  entry.end = door.run_errors().empty() ? door.outcome.end : CallEnd::kRunError;
  entry.minutes = ms_in_door > 0 ? ms_in_door / 60000 : 0;
  entry.account_before = door.outcome.account_before;
  entry.account_after = door.outcome.account_after;
  std::string err;
  if (append_call_log(call_log_line(entry), &err)) return std::nullopt;
  return "zarnkrow: the call log was not written: " + err + "\n";
}

}  // namespace zarn
