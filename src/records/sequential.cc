#include "records/sequential.h"

#include "platform/files/file_io.h"
#include "platform/run_error.h"

#include <optional>
#include <utility>

namespace zarn {
namespace {

constexpr char kCtrlZ = 0x1A;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// Files from DOS editors may end in a Ctrl-Z; the old runtime stopped reading
// there, and without that a trailing mark would read as one more (short)
// record. Only a mark followed by nothing but blanks and line ends counts, so
// a stray 0x1A inside the data never cuts off the rows after it.
std::size_t data_end(std::string_view bytes) {
  std::size_t end = bytes.size();
  std::size_t mark = end;
  while (end > 0) {
    char c = bytes[end - 1];
    if (c == kCtrlZ) {
      mark = end - 1;
    } else if (!is_blank(c) && !is_line_end(c)) {
      break;
    }
    --end;
  }
  return mark;
}

}  // namespace

SequentialReader::SequentialReader(std::string bytes) : bytes_(std::move(bytes)) { end_ = data_end(bytes_); }

bool SequentialReader::at_end() const {
  for (std::size_t i = pos_; i < end_; ++i) {
    if (!is_blank(bytes_[i]) && !is_line_end(bytes_[i])) return false;
  }
  return true;
}

std::string SequentialReader::next_field() {
  while (pos_ < end_ && (is_blank(bytes_[pos_]) || is_line_end(bytes_[pos_]))) ++pos_;
  if (pos_ >= end_) throw RunError{kErrPastEnd};

  std::string field;
  if (bytes_[pos_] == '"') {
    // A quoted field holds commas; it ends at its closing quote. A quote that
    // is never closed ends at the line end, so it spoils one line, not the file.
    std::size_t start = ++pos_;
    while (pos_ < end_ && bytes_[pos_] != '"' && !is_line_end(bytes_[pos_])) ++pos_;
    field.assign(bytes_, start, pos_ - start);
    if (pos_ < end_ && bytes_[pos_] == '"') ++pos_;
    // Whatever follows the closing quote up to the separator is not part of it.
    while (pos_ < end_ && bytes_[pos_] != ',' && !is_line_end(bytes_[pos_])) ++pos_;
  } else {
    std::size_t start = pos_;
    while (pos_ < end_ && bytes_[pos_] != ',' && !is_line_end(bytes_[pos_])) ++pos_;
    std::size_t stop = pos_;
    while (stop > start && is_blank(bytes_[stop - 1])) --stop;
    field.assign(bytes_, start, stop - start);
  }
  // A comma ends this field; a line end is skipped with the next field's blanks.
  if (pos_ < end_ && bytes_[pos_] == ',') ++pos_;
  return field;
}

std::vector<std::string> parse_whole_lines(std::string_view bytes, std::size_t count) {
  const std::size_t end = data_end(bytes);
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (lines.size() < count) {
    if (pos >= end) throw RunError{kErrPastEnd};
    std::size_t start = pos;
    while (pos < end && !is_line_end(bytes[pos])) ++pos;
    lines.emplace_back(bytes.substr(start, pos - start));
    // CR LF is one line end; a CR or an LF alone is one too.
    if (pos < end && bytes[pos] == '\r') ++pos;
    if (pos < end && bytes[pos] == '\n') ++pos;
  }
  return lines;
}

std::vector<std::string> load_whole_lines(const std::string& path, std::size_t count) {
  return load_data_file(path, [count](std::string_view bytes) { return parse_whole_lines(bytes, count); });
}

std::string stored_field(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '"')
      c = '\'';
    else if (is_line_end(c))
      c = ' ';
  }
  return out;
}

std::string format_quoted_line(std::initializer_list<std::string_view> fields) {
  std::string line;
  bool first = true;
  for (std::string_view f : fields) {
    if (!first) line += ',';
    first = false;
    line += '"';
    line += stored_field(f);
    line += '"';
  }
  line += "\r\n";
  return line;
}

std::string read_data_file(const std::string& path) {
  // A name with a NUL in it would silently open a different, shorter name.
  if (path.find('\0') != std::string::npos) throw RunError{kErrBadFileName, path};
  FileFailure why;
  std::optional<std::string> bytes = read_whole_file(path, &why);
  if (!bytes) throw file_run_error(why, path);
  return std::move(*bytes);
}

void write_data_file(const std::string& path, const std::string& bytes) {
  if (path.find('\0') != std::string::npos) throw RunError{kErrBadFileName, path};
  FileFailure why;
  if (!write_file_atomic(path, bytes, &why)) throw file_run_error(why, path);
}

}  // namespace zarn
