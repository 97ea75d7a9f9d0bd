#pragma once
// Several nodes of a BBS run the door at once in one working directory. The
// record update takes an exclusive advisory lock (flock) on a lock file beside
// the player file for the moment it rereads and rewrites the data files, so
// two updates never interleave. The lock file exists only while it is held.
#include <chrono>
#include <string>

#include "platform/files/file_io.h"
#include "platform/unique_fd.h"

namespace zarn {

/// Whether taking a lock waits for another holder to let go.
enum class LockWait {
  kWait,  ///< a record update: it waits its turn
  kTry,   ///< a sysop's command: another holder is an answer (busy())
};

/// An exclusive lock on `path`, held from construction to destruction.
class FileLock {
 public:
  /// Waits until the lock is held (kTry: gives up at once when another
  /// process holds it). When the lock file cannot be made (no
  /// rights in the directory), the lock is taken on the directory itself;
  /// only when neither can be locked does the update run unlocked (held()
  /// is false).
  explicit FileLock(std::string path, LockWait wait = LockWait::kWait);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  /// True when this process holds the lock.
  bool held() const { return fd_.valid(); }
  /// kTry: true when another process held the lock (held() is false).
  bool busy() const { return busy_; }
  /// Why the lock is not held, taken down when the lock failed
  /// ("ZARN.lck: Read-only file system"); kind kNone while it is held.
  const FileFailure& failure() const { return failure_; }

 private:
  std::string path_;
  UniqueFd fd_;
  bool on_directory_ = false;  // the directory is locked, not the lock file
  bool busy_ = false;
  FileFailure failure_;
  std::chrono::microseconds waited_{0};
  std::chrono::steady_clock::time_point got_{};
};

/// The environment variable that names a file to which every lock, when let
/// go, appends one line "<pid> <microseconds waited> <microseconds held>";
/// unset, nothing is written.
inline constexpr char kLockTraceVariable[] = "ZARN_LOCK_TRACE";

/// Removes what a killed rewrite of `path` left behind: temporaries of
/// write_file_atomic (its rewrite target + ".tmp" + six characters) older
/// than `min_age`.
/// Younger ones may belong to a writer that is still running. Returns how
/// many went.
int remove_stale_temporaries(const std::string& path, std::chrono::seconds min_age);

}  // namespace zarn
