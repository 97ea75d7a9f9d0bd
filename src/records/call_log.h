#pragma once
// The call log: "zarnkrow.log" in the working directory, for the sysop (and
// grep). Each line begins with when it was written and is appended in one
// write, so the nodes of a BBS and the league commands share the file.
#include <string>
#include <string_view>

namespace zarn {

/// The log's name, in the working directory.
inline constexpr const char* kCallLogName = "zarnkrow.log";

/// "2026-12-25 14:08:28": the door's MM-DD-YYYY date and HH:MM:SS time as
/// every line of the log begins (a date of another shape is kept as it is).
std::string log_timestamp(std::string_view date, std::string_view time);

/// Appends one line (its line end added) to the log in one write, as UTF-8
/// with every control byte masked (log_text). The league commands log their
/// work through it too.
bool append_call_log(std::string_view line, std::string* err);

/// A line the call wrote for standard error as the log keeps it, beside the
/// call's own line: "2026-12-25 14:08:28 | node 3 | " and the text without
/// its "zarnkrow: " and its line end.
std::string call_note_line(std::string_view date, std::string_view time, int node, std::string_view text);

}  // namespace zarn
