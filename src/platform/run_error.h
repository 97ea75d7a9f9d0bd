#pragma once
// The game's run-time errors: one exception type carrying the error number,
// caught by the one error trap.
#include <string>
#include <utility>

#include "platform/files/file_io.h"

namespace zarn {

/// The exit status of a process that met a run-time error: a call that
/// ended through the error trap, a league command that could not finish.
inline constexpr int kExitRunError = 3;

/// Error numbers the game names.
enum ErrorNumber {
  kErrIllegalCall = 5,
  kErrOutOfMemory = 51,  ///< logged for failures that are not file or line errors
  kErrFileNotFound = 53,
  kErrCommPort = 57,
  kErrPastEnd = 62,
  kErrBadFileName = 64,
  kErrPermission = 70,
  kErrDeviceIo = 75,  ///< any other failure of a file operation
};

/// Thrown by any run-time failure of the game; the error trap catches it.
struct RunError {
  explicit RunError(int n, std::string f = {}, int os = 0, std::string d = {})
      : number(n), file(std::move(f)), os_error(os), detail(std::move(d)) {}
  int number;
  std::string file;    ///< the file concerned, as the game names it; empty for none
  int os_error = 0;    ///< the operating system's reason (an errno), 0 when it gave none
  std::string detail;  ///< the reason in words where there is no errno ("not a regular file (a FIFO)")
};

/// The error number for a failed file operation.
inline int error_number_for(FileError e) {
  switch (e) {
    case FileError::kNotFound:
      return kErrFileNotFound;
    case FileError::kPermission:
      return kErrPermission;
    case FileError::kBadName:
      return kErrBadFileName;
    default:
      return kErrDeviceIo;
  }
}

/// The RunError for a failed operation on `path`, with the operating
/// system's reason the file layer took down when the operation failed.
inline RunError file_run_error(const FileFailure& failure, const std::string& path) {
  return RunError{error_number_for(failure.kind), path, failure.os_errno, failure.detail};
}

/// Runs `read` and names `path` in a RunError it throws that names no file
/// yet: the parsers of the data files see bytes, not the file they came from.
template <class Read>
decltype(auto) reading_file(const std::string& path, Read&& read) {
  try {
    return std::forward<Read>(read)();
  } catch (RunError& e) {
    if (e.file.empty()) e.file = path;
    throw;
  }
}

}  // namespace zarn
