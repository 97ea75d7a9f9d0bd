#pragma once
// The one owner of a descriptor: closed once, when its owner goes, moved but
// never copied, so no early return leaks it and none closes it twice.
//
// Failures in the platform layer all take one shape: a function that can
// fail returns false (or an empty value) and, when `err` is not null, puts
// the reason there in the words the sysop reads, the file or line first and
// the operating system's words after it ("/dev/ttyS9: No such file or
// directory"). `os_error` builds that text from errno. The file functions
// (file_io.h) give the same text inside a FileFailure, which also keeps the
// errno and the kind the game's error numbers come from.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace zarn {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }
  /// Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  /// Closes the descriptor held (keeping errno as it was) and holds `fd`.
  void reset(int fd = -1) {
    if (fd_ >= 0 && fd_ != fd) {
      int saved = errno;
      ::close(fd_);
      errno = saved;
    }
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

/// "what: the operating system's reason" for the errno given.
inline std::string os_error(std::string_view what, int error = errno) {
  std::string text(what);
  text += ": ";
  text += std::strerror(error);
  return text;
}

/// Puts `text` in `err` when the caller asked for the reason; returns false,
/// so that a failing function can end with `return fail(err, ...)`.
inline bool fail(std::string* err, std::string text) {
  if (err) *err = std::move(text);
  return false;
}

}  // namespace zarn
