#include "records/call_log.h"

#include "codec/log_text.h"
#include "platform/files/file_io.h"
#include "platform/unique_fd.h"

namespace zarn {

std::string log_timestamp(std::string_view date, std::string_view time) {
  // MM-DD-YYYY to YYYY-MM-DD, so the log sorts and reads as Linux logs do.
  const bool door_date = date.size() == 10 && date[2] == '-' && date[5] == '-';
  std::string when = door_date ? std::string(date.substr(6)) + "-" + std::string(date.substr(0, 5)) : std::string(date);
  return when + " " + std::string(time);
}

bool append_call_log(std::string_view line, std::string* err) {
  std::string record = log_text(line);
  record += '\n';
  FileFailure why;
  if (append_record(kCallLogName, record, &why)) return true;
  return fail(err, std::move(why.reason));
}

std::string call_note_line(std::string_view date, std::string_view time, int node, std::string_view text) {
  constexpr std::string_view kPrefix = "zarnkrow: ";
  if (text.starts_with(kPrefix)) text.remove_prefix(kPrefix.size());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return log_timestamp(date, time) + " | node " + std::to_string(node) + " | " + std::string(text);
}

}  // namespace zarn
