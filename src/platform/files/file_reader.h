#pragma once
// A file read a line or a counted block at a time, through a small buffer:
// for a file larger than a run should hold twice (league.dat of a large
// league, whose packets each go into a string of their own).
#include <string>

#include "platform/files/file_io.h"
#include "platform/unique_fd.h"

namespace zarn {

class FileReader {
 public:
  /// False with `err` set (kNotFound for a missing file) when it cannot be opened.
  bool open(const std::string& path, FileFailure* err);
  /// The next line, without its LF; false at the end of the file, on a last
  /// line without an LF, or on a failure (failed() tells).
  bool line(std::string* out);
  /// The next `n` bytes; false when the file ends first or on a failure.
  bool block(std::size_t n, std::string* out);
  /// The failure to read, when a read failed ("league.dat: Input/output error").
  const std::string& failure() const { return failure_; }

 private:
  bool fill();  ///< more bytes into the buffer; false at the end or on a failure
  std::string path_;
  UniqueFd fd_;
  std::string buffer_;
  std::size_t pos_ = 0;
  std::string failure_;
};

}  // namespace zarn
