#pragma once
// The run directory, where every call serves its monitor socket. It is
// checked once, through one opened descriptor, and then used only through
// that descriptor: a user who may write the working directory cannot swap
// another directory (or a link) in under the name between the check and
// the use.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/unique_fd.h"

struct sockaddr_un;

namespace zarn {

/// The run directory: ZARN_RUN_DIR, else "run".
/// The socket address of a call's socket at `path`; false when the path is
/// too long for one.
bool socket_address(const std::string& path, sockaddr_un& addr);

std::string monitor_run_dir();

/// A run directory opened (never through a symbolic link) and looked at.
struct RunDir {
  std::string name;  ///< as given, for messages
  UniqueFd fd;
  uid_t owner = 0;
  bool private_ = false;  ///< neither group nor others may write to it

  /// The path of `entry` inside the opened directory, for calls that take
  /// a path (bind, connect, unlink in a signal handler): /proc/self/fd/N/entry
  /// where /proc is there, the name as given otherwise.
  std::string entry(std::string_view entry) const;
  /// The same directory opened for reading its entries (-1 with errno).
  UniqueFd open_for_reading() const;
};

/// Opens `dir` for a listing or an attach: false with the reason
/// ("run: No such file or directory", "run: is a symbolic link", "run: not
/// a directory", "run: permission denied"), errno kept.
bool open_run_dir(const std::string& dir, RunDir* out, std::string* err);

/// The run directory as a call may serve in it: made (0700) when missing;
/// false with the reason ("run: is a symbolic link") when it is a symbolic
/// link, not a directory, owned by another user, or writable by group or
/// others, as another user could then plant or remove the call's socket.
bool check_run_dir(const std::string& dir, RunDir* out, std::string* err);

}  // namespace zarn
