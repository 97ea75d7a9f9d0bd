#pragma once
// Whole-file reads and writes. Rewrites go to a temporary file beside the
// target that is renamed over it, so a crash never leaves half a file.
#include <optional>
#include <string>

namespace zarn {

/// Why a file operation failed, in the terms the game's error numbers use.
/// Every failure also leaves the operating system's reason in errno.
enum class FileError { kNone, kNotFound, kPermission, kBadName, kIo };

/// The operating system's text for an errno value ("No such file or directory").
std::string os_reason(int error_number);

/// Reads the whole file; nullopt and `error` set when it cannot be read.
std::optional<std::string> read_whole_file(const std::string& path, FileError* error = nullptr);

/// Writes `bytes` to a temporary file in the target's directory, syncs it and
/// renames it over `path`. On failure the old file is untouched.
FileError write_file_atomic(const std::string& path, const std::string& bytes);

/// Appends `bytes` to the file, creating it when missing.
FileError append_to_file(const std::string& path, const std::string& bytes);

}  // namespace zarn
