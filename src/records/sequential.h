#pragma once
// The game's data files are sequential text files of comma-separated fields,
// written in double quotes. Sysops edit them by hand, on DOS and on Linux, so
// the reader takes CR LF, LF and CR line ends alike and never trusts the bytes.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/run_error.h"

namespace zarn {

/// Reads "the next field" of a comma-separated file, the way the classic
/// sequential input does: a record's fields may run across line ends.
class SequentialReader {
 public:
  explicit SequentialReader(std::string bytes);

  /// The next field; throws RunError 62 when only blanks and line ends remain.
  std::string next_field();

  /// True when only blanks and line ends (or a DOS end-of-file mark) remain.
  bool at_end() const;

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;  ///< where the data stops: before a trailing Ctrl-Z
};

/// The first `count` whole lines (commas, quotes and blanks kept, line end
/// removed); throws RunError 62 when the text holds fewer lines.
std::vector<std::string> parse_whole_lines(std::string_view bytes, std::size_t count);

/// The first `count` whole lines of a file, as parse_whole_lines reads them;
/// throws RunError (53 missing, 62 too few lines).
std::vector<std::string> load_whole_lines(const std::string& path, std::size_t count);

/// One record line: each field in double quotes, separated by commas, ended by
/// CR LF. A double quote inside a field becomes an apostrophe and a line end
/// a blank, so the line always reads back as the same number of fields.
std::string format_quoted_line(std::initializer_list<std::string_view> fields);

/// A field as it is stored, with the replacements of format_quoted_line.
std::string stored_field(std::string_view text);

/// The whole file; throws RunError (53 missing, 64 bad name, 70 denied, 75 other).
std::string read_data_file(const std::string& path);

/// The whole file given to `parse` (which takes its bytes); a RunError the
/// parse throws names the file, and the read throws as read_data_file does.
template <class Parse>
auto load_data_file(const std::string& path, Parse&& parse) {
  std::string bytes = read_data_file(path);
  return reading_file(path, [&] { return std::forward<Parse>(parse)(std::string_view(bytes)); });
}

/// Replaces the file through a temporary beside it, so a failure leaves the old
/// file as it was; throws RunError as read_data_file does.
void write_data_file(const std::string& path, const std::string& bytes);

}  // namespace zarn
