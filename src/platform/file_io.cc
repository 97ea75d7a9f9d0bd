#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/unique_fd.h"

namespace zarn {
namespace {

// Leaves `e` in errno for the caller's report, then maps it.
FileError from_errno(int e) {
  errno = e;
  switch (e) {
    case ENOENT:
    case ENOTDIR:
      return FileError::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileError::kPermission;
    case ENAMETOOLONG:
    case EINVAL:
    case EISDIR:
      return FileError::kBadName;
    default:
      return FileError::kIo;
  }
}

// An empty name opens nothing; the game calls that a bad file name.
FileError empty_name() {
  errno = ENOENT;
  return FileError::kBadName;
}

bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Overwrites the file from its start and cuts it to the new length, in
// that order, so a write that fails half way leaves no file cut short.
FileError rewrite_in_place(const std::string& path, const std::string& bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return from_errno(errno);
  bool ok = write_all(fd.get(), bytes) && ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) == 0 &&
            ::fsync(fd.get()) == 0;
  int e = errno;
  // A close that fails after the data went out is a failed write too.
  if (::close(fd.release()) != 0 && ok) {
    ok = false;
    e = errno;
  }
  return ok ? FileError::kNone : from_errno(e);
}

// A target that is no regular file (a bulletin sent to /dev/null, or to a
// pipe that another program reads) takes the bytes as a stream; a rename
// would put a plain file in the place of the device.
FileError write_into(const std::string& path, const std::string& bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return from_errno(errno);
  if (!write_all(fd.get(), bytes)) return from_errno(errno);
  return FileError::kNone;
}

}  // namespace

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string rewrite_target(const std::string& path) {
  std::string at = path;
  // The kernel's own limit on links followed in one name.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) return at;  // changed meanwhile
    link.resize(static_cast<size_t>(n));
    at = link.front() == '/' ? link : directory_of(at) + link;
  }
  return at;  // a loop: the rewrite fails on it as an open would
}

std::optional<std::string> read_whole_file(const std::string& path, FileError* error) {
  auto fail = [&](FileError e) -> std::optional<std::string> {
    if (error) *error = e;
    return std::nullopt;
  };
  if (path.empty()) return fail(empty_name());
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(from_errno(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(from_errno(EISDIR));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(from_errno(errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  if (error) *error = FileError::kNone;
  return out;
}

std::string os_reason(int error_number) {
  char buf[256];
  // The GNU form returns the text, which may or may not be in buf.
  return strerror_r(error_number, buf, sizeof buf);
}

FileError write_file_atomic(const std::string& path, const std::string& bytes, Sync sync) {
  if (path.empty()) return empty_name();
  if (path.back() == '/') return from_errno(EISDIR);
  const std::string target = rewrite_target(path);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (!exists && errno == ELOOP) return from_errno(ELOOP);  // links in a ring
  if (exists) {
    if (S_ISDIR(st.st_mode)) return from_errno(EISDIR);
    if (!S_ISREG(st.st_mode)) return write_into(target, bytes);
    // A read-only target stays read-only: the rename would otherwise replace it.
    if (::access(target.c_str(), W_OK) != 0) return from_errno(errno);
  }
  std::string tmp = target + ".tmpXXXXXX";
  UniqueFd fd(::mkstemp(tmp.data()));
  if (!fd) {
    // A directory the sysop made read-only, with the data files in it left
    // writable: the record is kept by writing over the file itself.
    if (exists && (errno == EACCES || errno == EPERM)) return rewrite_in_place(target, bytes);
    return from_errno(errno);
  }
  ::fchmod(fd.get(), exists ? (st.st_mode & 07777) : 0644);
  bool ok = write_all(fd.get(), bytes) && (sync == Sync::kLater || ::fsync(fd.get()) == 0);
  int e = errno;
  if (::close(fd.release()) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (!ok || ::rename(tmp.c_str(), target.c_str()) != 0) {
    if (ok) e = errno;
    ::unlink(tmp.c_str());
    return from_errno(e);
  }
  return FileError::kNone;
}

bool sync_file(const std::string& path, std::string* err) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(err, os_error(path));
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return fail(err, os_error(path));
  return true;
}

FileError append_to_file(const std::string& path, const std::string& bytes) {
  if (path.empty()) return empty_name();
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!fd) return from_errno(errno);
  if (!write_all(fd.get(), bytes)) return from_errno(errno);
  return FileError::kNone;
}

bool append_record(const std::string& path, std::string_view record, std::string* err) {
  if (path.empty()) return fail(err, "(an empty log name): " + os_reason(ENOENT));
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644));
  if (!fd) return fail(err, os_error(path));
  // A second write would let another node's record in between, so a record
  // written in part is a failure, not something to finish.
  ssize_t n;
  do {
    n = ::write(fd.get(), record.data(), record.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) return fail(err, os_error(path));
  if (static_cast<size_t>(n) != record.size()) return fail(err, path + ": written in part (" + std::to_string(n) +
                                                                  " of " + std::to_string(record.size()) + " bytes)");
  return true;
}

}  // namespace zarn
