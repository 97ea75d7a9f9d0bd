#include "monitor/run_dir.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace zarn {
namespace {

// The directory's name without the slashes after it: a trailing slash would
// make the open follow a symbolic link "run".
std::string without_trailing_slashes(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

bool proc_fd_usable() {
  static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
  return usable;
}

}  // namespace

bool socket_address(const std::string& path, sockaddr_un& addr) {
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::string monitor_run_dir() {
  const char* dir = std::getenv("ZARN_RUN_DIR");
  return dir != nullptr && *dir != '\0' ? dir : "run";
}

std::string RunDir::entry(std::string_view e) const {
  if (fd && proc_fd_usable()) return "/proc/self/fd/" + std::to_string(fd.get()) + "/" + std::string(e);
  return without_trailing_slashes(name) + "/" + std::string(e);
}

UniqueFd RunDir::open_for_reading() const {
  return UniqueFd(fd ? ::openat(fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
}

bool open_run_dir(const std::string& given, RunDir* out, std::string* err) {
  const std::string dir = without_trailing_slashes(given);
  // O_PATH: looked at without read rights, which a listing asks for apart.
  UniqueFd fd(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    const int e = errno;
    // O_PATH with O_NOFOLLOW would open a link itself, which O_DIRECTORY
    // then refuses: the name is looked at again for the message alone.
    struct stat st {};
    const bool link = e == ELOOP || (e == ENOTDIR && ::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    if (link)
      fail(err, given + ": is a symbolic link");
    else if (e == ENOTDIR)
      fail(err, given + ": not a directory");
    else if (e == EACCES || e == EPERM)
      fail(err, given + ": permission denied");
    else
      fail(err, os_error(given, e));
    errno = e;  // the caller may tell a missing directory apart
    return false;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(err, os_error(given));
  out->name = given;
  out->fd = std::move(fd);
  out->owner = st.st_uid;
  out->private_ = (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  return true;
}

bool check_run_dir(const std::string& given, RunDir* out, std::string* err) {
  const std::string dir = without_trailing_slashes(given);
  const bool made = ::mkdir(dir.c_str(), 0700) == 0;
  if (!made && errno != EEXIST) return fail(err, os_error(given));
  RunDir d;
  if (!open_run_dir(given, &d, err)) return false;
  // Made here: 0700 whatever the umask left of it.
  if (made && ::chmod(d.entry("").c_str(), 0700) != 0) return fail(err, os_error(given));
  if (d.owner != ::geteuid()) return fail(err, given + ": belongs to another user");
  struct stat st {};
  if (::fstat(d.fd.get(), &st) != 0) return fail(err, os_error(given));
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return fail(err, given + ": group or others may write to it");
  *out = std::move(d);
  return true;
}

}  // namespace zarn
