#pragma once
// The game's run-time errors: one exception type carrying the error number,
// caught by the one error trap.
#include "platform/file_io.h"

namespace zarn {

/// Error numbers the game names.
enum ErrorNumber {
  kErrIllegalCall = 5,
  kErrFileNotFound = 53,
  kErrCommPort = 57,
  kErrPastEnd = 62,
  kErrBadFileName = 64,
  kErrPermission = 70,
  kErrDeviceIo = 75,  ///< any other failure of a file operation
};

/// Thrown by any run-time failure of the game; the error trap catches it.
struct RunError {
  int number;
};

/// The error number for a failed file operation.
inline int error_number_for(FileError e) {
  switch (e) {
    case FileError::kNotFound: return kErrFileNotFound;
    case FileError::kPermission: return kErrPermission;
    case FileError::kBadName: return kErrBadFileName;
    default: return kErrDeviceIo;
  }
}

/// Throws the RunError for a failed file operation; does nothing on success.
inline void throw_if_failed(FileError e) {
  if (e != FileError::kNone) throw RunError{error_number_for(e)};
}

}  // namespace zarn
