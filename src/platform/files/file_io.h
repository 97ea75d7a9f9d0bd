#pragma once
// Whole-file reads and writes. Rewrites go to a temporary file beside the
// target that is renamed over it, so a crash never leaves half a file. A
// target that is a symbolic link is rewritten where the link leads, so the
// link stays (a bulletin linked into the BBS's text folder keeps feeding
// it); where the directory takes no new file but the file is writable, the
// file is rewritten in place, which keeps the record at the cost of the
// crash safety (the callers hold the record lock meanwhile).
//
// Every function here that can fail takes one shape: false (or nothing) and,
// when `err` is not null, a FileFailure taken down when the call failed (the
// kind the game's error numbers come from, the errno, "file: reason").
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

/// Why a file operation failed, in the terms the game's error numbers use.
enum class FileError { kNone, kNotFound, kPermission, kBadName, kIo };

/// A failed file operation, taken down when it happened: the kind the game's
/// error numbers are chosen from, the operating system's errno (0 when it
/// gave none) and the reason in the sysop's words, the file first
/// ("ZARN.dat: Permission denied"). Nothing here depends on errno later.
struct FileFailure {
  FileError kind = FileError::kNone;
  int os_errno = 0;
  std::string reason;
  /// The reason without the file where the system gave no errno ("not a
  /// regular file (a FIFO)"), for the game's error line.
  std::string detail;
};

/// The failure of an operation on `what` that the operating system refused
/// with `error_number`.
FileFailure file_failure(const std::string& what, int error_number);

/// The operating system's text for an errno value ("No such file or directory").
std::string os_reason(int error_number);

/// No bound on the size of a file read whole.
inline constexpr size_t kNoSizeLimit = static_cast<size_t>(-1);

/// Reads the whole file; nullopt and `err` set when it cannot be read, when
/// it is no regular file (a FIFO, a device: refused at once, never waited
/// on), or when it holds more than `limit` bytes (EFBIG, "File too large").
std::optional<std::string> read_whole_file(const std::string& path, FileFailure* err = nullptr,
                                           size_t limit = kNoSizeLimit);

/// What an existing path that is neither a regular file nor a directory is
/// ("a FIFO", "a character device", ...), following links; nullopt for a
/// regular file, a directory or a path that is not there.
std::optional<std::string> special_file_kind(const std::string& path);

/// True when both paths name one file, by any spelling or link: the same
/// file system and inode where both exist; for a path not there yet, the
/// same name in the same directory (the directory compared as a file).
bool same_file(const std::string& a, const std::string& b);

/// The directory part of `path` with its last slash ("text/" of "text/a.dat",
/// "/" of "/a.dat"), or "" for a bare name: what the file's own name follows.
std::string directory_of(const std::string& path);

/// The file a rewrite of `path` replaces: `path`, or where the symbolic
/// links it names lead (a link to a missing file leads to that name).
std::string rewrite_target(const std::string& path);

/// Whether a whole-file write waits for the disk before it returns.
enum class Sync {
  kNow,    ///< the bytes are on disk before the rename
  kLater,  ///< the caller syncs later (sync_file), many files in one go
};

/// Writes `bytes` to a temporary file beside the rewrite target, syncs it
/// (unless told kLater) and renames it over the target; on failure the old
/// file is untouched. When the directory refuses the temporary file for want
/// of rights, the existing, writable target is overwritten in place instead.
/// False and `err` set on failure.
bool write_file_atomic(const std::string& path, const std::string& bytes, FileFailure* err = nullptr,
                       Sync sync = Sync::kNow);

/// The same for a file made of `pieces` one after the other, never joined
/// in memory (a file larger than a run should hold twice).
bool write_file_atomic(const std::string& path, const std::vector<std::string_view>& pieces, FileFailure* err = nullptr,
                       Sync sync = Sync::kNow);

/// Waits until the file's bytes (or a directory's names) are on disk; false
/// and `err` set ("league.out/a.zkl: Input/output error") when they are not.
/// A file system that cannot sync a directory counts as done.
bool sync_file(const std::string& path, FileFailure* err = nullptr);

/// Appends `bytes` to the file, creating it when missing; false and `err`
/// set on failure. Like append_record, it refuses at once what is no
/// regular file (a FIFO nobody reads would hold the door in open()).
bool append_to_file(const std::string& path, const std::string& bytes, FileFailure* err = nullptr);

/// Appends `record` (a whole line of a log) to the file, creating it when
/// missing, in one write on a descriptor opened for appending: processes
/// appending at once never mix their records. False with the reason
/// ("zarnkrow.log: Permission denied", "zarnkrow.log: not a regular file
/// (a FIFO)") when it is not written whole; never waits on a FIFO or device.
bool append_record(const std::string& path, std::string_view record, FileFailure* err);

}  // namespace zarn
