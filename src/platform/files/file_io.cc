#include "platform/files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/unique_fd.h"

namespace zarn {

FileFailure file_failure(const std::string& what, int e) {
  FileError kind = FileError::kIo;
  switch (e) {
    case ENOENT:
    case ENOTDIR:
      kind = FileError::kNotFound;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      kind = FileError::kPermission;
      break;
    case ENAMETOOLONG:
    case EINVAL:
    case EISDIR:
      kind = FileError::kBadName;
      break;
    default:
      break;
  }
  return FileFailure{kind, e, os_error(what, e), {}};
}

namespace {

// Takes the failure down as it happens: `e` is the errno of the call that
// failed, read before anything else can change it.
bool failed(FileFailure* err, const std::string& path, int e) {
  if (err) *err = file_failure(path, e);
  return false;
}

// An empty name opens nothing; the game calls that a bad file name.
bool empty_name(FileFailure* err, const char* what = "(an empty file name)") {
  if (err) *err = FileFailure{FileError::kBadName, ENOENT, os_error(what, ENOENT), {}};
  return false;
}

const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "neither a file nor a directory";
}

bool not_regular(FileFailure* err, const std::string& path, mode_t mode) {
  if (err) {
    std::string detail = std::string("not a regular file (") + kind_of(mode) + ")";
    *err = FileFailure{FileError::kBadName, 0, path + ": " + detail, detail};
  }
  return false;
}

// Opens a file that must be a regular one without ever waiting in open():
// with O_NONBLOCK a FIFO nobody holds open, or a device that waits for a
// carrier, answers at once, and fstat then refuses it. A regular file is
// used blocking from then on.
UniqueFd open_regular(const std::string& path, int flags, FileFailure* err) {
  UniqueFd fd(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
  struct stat st {};
  if (!fd) {
    const int e = errno;
    // A FIFO nobody reads, or a socket's name, refuses a writer with ENXIO.
    if (e == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      not_regular(err, path, st.st_mode);
    } else {
      failed(err, path, e);
    }
    return UniqueFd();
  }
  if (::fstat(fd.get(), &st) != 0) return failed(err, path, errno), UniqueFd();
  if (S_ISDIR(st.st_mode)) return failed(err, path, EISDIR), UniqueFd();
  if (!S_ISREG(st.st_mode)) return not_regular(err, path, st.st_mode), UniqueFd();
  const int status = ::fcntl(fd.get(), F_GETFL);
  if (status >= 0) ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

bool write_all(int fd, std::string_view bytes) {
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
bool rewrite_in_place(const std::string& path, const std::string& bytes, FileFailure* err) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return failed(err, path, errno);
  bool ok = write_all(fd.get(), bytes) && ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) == 0 &&
            ::fsync(fd.get()) == 0;
  int e = errno;
  // A close that fails after the data went out is a failed write too.
  if (::close(fd.release()) != 0 && ok) {
    ok = false;
    e = errno;
  }
  return ok || failed(err, path, e);
}

// A target that is no regular file (a bulletin sent to /dev/null, or to a
// pipe that another program reads) takes the bytes as a stream; a rename
// would put a plain file in the place of the device.
bool write_into(const std::string& path, const std::string& bytes, FileFailure* err) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return failed(err, path, errno);
  if (!write_all(fd.get(), bytes)) return failed(err, path, errno);
  return true;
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

std::optional<std::string> read_whole_file(const std::string& path, FileFailure* err, size_t limit) {
  if (path.empty()) return empty_name(err), std::nullopt;
  UniqueFd fd = open_regular(path, O_RDONLY, err);
  if (!fd) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && static_cast<unsigned long long>(st.st_size) > limit)
    return failed(err, path, EFBIG), std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(err, path, errno), std::nullopt;
    }
    if (n == 0) break;
    // A file that grows while it is read is held to the bound too.
    if (static_cast<size_t>(n) > limit - out.size()) return failed(err, path, EFBIG), std::nullopt;
    out.append(buf, static_cast<size_t>(n));
  }
  if (err) *err = FileFailure{};
  return out;
}

std::optional<std::string> special_file_kind(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return std::nullopt;
  return std::string(kind_of(st.st_mode));
}

namespace {

// A file as a file system and inode; a name not there yet as its
// directory's inode and the name in it.
struct FileIdentity {
  bool known = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string name;  // empty for a file that exists
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity_of(const std::string& path) {
  const std::string at = rewrite_target(path);  // a dangling link leads to the name it names
  struct stat st {};
  if (::stat(at.c_str(), &st) == 0) return FileIdentity{true, st.st_dev, st.st_ino, {}};
  std::string dir = directory_of(at);
  std::string name = at.substr(dir.size());
  if (name.empty() || ::stat(dir.empty() ? "." : dir.c_str(), &st) != 0) return FileIdentity{};
  return FileIdentity{true, st.st_dev, st.st_ino, name};
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const FileIdentity x = identity_of(a);
  return x.known && x == identity_of(b);
}

std::string os_reason(int error_number) {
  char buf[256];
  // The GNU form returns the text, which may or may not be in buf.
  return strerror_r(error_number, buf, sizeof buf);
}

bool write_file_atomic(const std::string& path, const std::string& bytes, FileFailure* err, Sync sync) {
  return write_file_atomic(path, std::vector<std::string_view>{bytes}, err, sync);
}

bool write_file_atomic(const std::string& path, const std::vector<std::string_view>& pieces, FileFailure* err,
                       Sync sync) {
  // The rare ways that write the file itself take the pieces joined.
  auto joined = [&] {
    std::string all;
    for (std::string_view p : pieces) all += p;
    return all;
  };
  if (path.empty()) return empty_name(err);
  if (path.back() == '/') return failed(err, path, EISDIR);
  const std::string target = rewrite_target(path);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (!exists && errno == ELOOP) return failed(err, path, ELOOP);  // links in a ring
  if (exists) {
    if (S_ISDIR(st.st_mode)) return failed(err, path, EISDIR);
    if (!S_ISREG(st.st_mode)) return write_into(target, joined(), err);
    // A read-only target stays read-only: the rename would otherwise replace it.
    if (::access(target.c_str(), W_OK) != 0) return failed(err, path, errno);
  }
  std::string tmp = target + ".tmpXXXXXX";
  UniqueFd fd(::mkstemp(tmp.data()));
  if (!fd) {
    // A directory the sysop made read-only, with the data files in it left
    // writable: the record is kept by writing over the file itself.
    if (exists && (errno == EACCES || errno == EPERM)) return rewrite_in_place(target, joined(), err);
    return failed(err, path, errno);
  }
  ::fchmod(fd.get(), exists ? (st.st_mode & 07777) : 0644);
  bool ok = true;
  for (std::string_view p : pieces) ok = ok && write_all(fd.get(), p);
  ok = ok && (sync == Sync::kLater || ::fsync(fd.get()) == 0);
  int e = errno;
  if (::close(fd.release()) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (!ok || ::rename(tmp.c_str(), target.c_str()) != 0) {
    if (ok) e = errno;
    ::unlink(tmp.c_str());
    return failed(err, path, e);
  }
  return true;
}

bool sync_file(const std::string& path, FileFailure* err) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return failed(err, path, errno);
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return failed(err, path, errno);
  return true;
}

bool append_to_file(const std::string& path, const std::string& bytes, FileFailure* err) {
  if (path.empty()) return empty_name(err);
  UniqueFd fd = open_regular(path, O_WRONLY | O_APPEND | O_CREAT, err);
  if (!fd) return false;
  if (!write_all(fd.get(), bytes)) return failed(err, path, errno);
  return true;
}

bool append_record(const std::string& path, std::string_view record, FileFailure* err) {
  if (path.empty()) return empty_name(err, "(an empty log name)");
  UniqueFd fd = open_regular(path, O_WRONLY | O_APPEND | O_CREAT, err);
  if (!fd) return false;
  // A second write would let another node's record in between, so a record
  // written in part is a failure, not something to finish.
  ssize_t n;
  do {
    n = ::write(fd.get(), record.data(), record.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) return failed(err, path, errno);
  if (static_cast<size_t>(n) != record.size()) {
    if (err) {
      const std::string detail =
          "written in part (" + std::to_string(n) + " of " + std::to_string(record.size()) + " bytes)";
      *err = FileFailure{FileError::kIo, 0, path + ": " + detail, detail};
    }
    return false;
  }
  return true;
}

}  // namespace zarn
