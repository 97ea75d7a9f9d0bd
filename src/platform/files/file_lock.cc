#include "platform/files/file_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "platform/files/file_io.h"

namespace zarn {
namespace {

int open_lock_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // A lock file another node's user made without write rights for us still
  // takes a lock through a read-only descriptor.
  if (fd < 0 && (errno == EACCES || errno == EPERM)) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd;
}

// The holder before us unlinks the lock file before it lets go, so a lock we
// got on a file that is no longer the one at the path excludes nobody.
bool still_linked(int fd, const std::string& path) {
  struct stat held {
  }, now{};
  if (::fstat(fd, &held) != 0) return true;
  if (::stat(path.c_str(), &now) != 0) return errno != ENOENT;
  return held.st_dev == now.st_dev && held.st_ino == now.st_ino;
}

std::chrono::microseconds micros_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

void trace_lock(std::chrono::microseconds waited, std::chrono::microseconds held) {
  const char* trace = std::getenv(kLockTraceVariable);
  if (trace == nullptr || *trace == '\0') return;
  append_to_file(trace, std::to_string(::getpid()) + " " + std::to_string(waited.count()) + " " +
                            std::to_string(held.count()) + "\n");
}

// Waits for the exclusive lock on `fd` (kTry: takes it only when free);
// false on a file system without locks, or with EWOULDBLOCK when another
// holds it.
bool lock_exclusive(int fd, LockWait wait) {
  int r;
  do {
    r = ::flock(fd, wait == LockWait::kTry ? LOCK_EX | LOCK_NB : LOCK_EX);
  } while (r != 0 && errno == EINTR);  // a hang-up signal must not skip the save
  return r == 0;
}

// The directory that holds the lock file, opened for a lock of its own.
int open_directory_of(const std::string& lock_path) {
  const std::string dir = directory_of(lock_path);
  return ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool is_temp_suffix_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

FileLock::FileLock(std::string path, LockWait wait) : path_(std::move(path)) {
  const auto start = std::chrono::steady_clock::now();
  // Each turn either holds the lock or saw another holder finish, so the
  // loop only goes round while other nodes make progress.
  for (;;) {
    UniqueFd fd(open_lock_file(path_));
    if (!fd) {
      const int e = errno;
      failure_ = file_failure(path_, e);
      // A directory the sysop made read-only takes no lock file: every node
      // there locks the directory itself instead, so the rewrites in place
      // that such a directory gets still run one at a time.
      if (e == EACCES || e == EPERM || e == EROFS || e == ENOENT) {
        UniqueFd dir(open_directory_of(path_));
        if (dir && lock_exclusive(dir.get(), wait)) {
          fd_ = std::move(dir);
          on_directory_ = true;
          failure_ = FileFailure{};
        } else if (dir && errno == EWOULDBLOCK) {
          busy_ = true;
        }
      }
      break;
    }
    if (!lock_exclusive(fd.get(), wait)) {
      const int e = errno;
      if (e == EWOULDBLOCK) {
        busy_ = true;  // kTry: another holds it
        // The lock file is the holder's: it removes it as it lets go.
        break;
      }
      failure_ = file_failure(path_, e);  // a file system without locks
      break;
    }
    if (still_linked(fd.get(), path_)) {
      fd_ = std::move(fd);
      break;
    }
  }
  waited_ = micros_since(start);
  got_ = std::chrono::steady_clock::now();
}

FileLock::~FileLock() {
  if (!fd_) return;
  // Unlinked before it is let go: a waiter that then gets the old file sees
  // that it is gone and locks the next one. A holder killed before this line
  // leaves the file behind, which the next node simply locks and removes.
  if (!on_directory_) ::unlink(path_.c_str());
  const std::chrono::microseconds held_for = micros_since(got_);
  fd_.reset();
  trace_lock(waited_, held_for);
}

int remove_stale_temporaries(const std::string& data_path, std::chrono::seconds min_age) {
  // The temporaries sit beside the file a link leads to.
  const std::string path = rewrite_target(data_path);
  const std::string dir = directory_of(path);
  const std::string prefix = path.substr(dir.size()) + ".tmp";
  if (prefix.size() == 4) return 0;  // no file name
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return 0;
  const std::time_t now = std::time(nullptr);
  int removed = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    // mkstemp's six characters after the prefix, nothing else.
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    bool suffix_ok = true;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) suffix_ok = suffix_ok && is_temp_suffix_char(name[i]);
    if (!suffix_ok) continue;
    const std::string full = dir + name;
    struct stat st {};
    if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now - st.st_mtime < min_age.count()) continue;
    if (::unlink(full.c_str()) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

}  // namespace zarn
