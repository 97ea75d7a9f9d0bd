#pragma once
// Reading the drop file the BBS wrote for this call: format detection from the
// command tail, and one parser per format, tested on byte strings.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/session_record.h"

namespace zarn {

/// The door's text-to-integer rule: leading blanks skipped, "&H" hex, an
/// optional "-", then the run of decimal digits; no digits give 0.
int integer_text_value(std::string_view text);

/// The format the upper-cased command tail names: the eight substring tests in
/// order, last match wins, then the DOOR32.SYS ending; kDropNone when none
/// matches.
int detect_drop_file_type(std::string_view upper_tail);

/// The drop file was too short for its format, names no caller, or could
/// not be read.
struct DropFileError {
  std::string message;  ///< one console line naming the file and what is missing
  std::string log;      ///< the same for standard error: "path: what is wrong"
};

/// Parses the bytes of a drop file of the given format into the record's
/// caller name, BBS name, baud, port, graphics and time-left texts (and the
/// DOOR32.SYS handle). Lines end at CR LF, LF or CR. Returns an error when the
/// file holds fewer lines (or, for PCBOARD, fewer than 127 bytes) than the
/// format reads, or when its caller's name is empty. A number line that holds
/// no number still reads as 0, and adds a line to `warnings` naming the
/// file, the line and the text.
std::optional<DropFileError> parse_drop_file(std::string_view bytes, int type, const std::string& path,
                                             SessionRecord& record, std::vector<std::string>* warnings = nullptr);

/// The outcome of read_drop_file.
struct DropFileResult {
  SessionRecord record;  ///< filled as far as the read got
  /// Set when the door must not start: the console line to show and exit 1.
  std::optional<std::string> error;
  /// With `error`: the line for standard error, "path: what is wrong".
  std::string log;
  /// Lines for standard error about numbers that were no numbers; the call
  /// goes on.
  std::vector<std::string> warnings;
};

/// The whole read: the command tail (arguments joined by single blanks) to a
/// filled record. Local mode for an empty tail or one holding "/LOCAL";
/// otherwise the file-exists test, detection on the upper-cased tail, and the
/// read of the file opened by the path exactly as given. Does not start the
/// door layer; loaded_flag is 1 once a drop file has been read.
DropFileResult read_drop_file(const std::string& command_tail);

/// The argument list of main joined by single blanks.
std::string command_tail(int argc, char** argv);

}  // namespace zarn
