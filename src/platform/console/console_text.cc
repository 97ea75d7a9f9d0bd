#include "platform/console/console_text.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/process/standard_error.h"
#include "platform/unique_fd.h"

namespace zarn {

int open_sysop_terminal(const std::vector<DeviceId>& line, int flags, bool wanted) {
  if (!wanted) return -1;
  int fd = ::open("/dev/tty", flags | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  // The device, not the path: a BBS answering through getty makes the
  // caller's serial line the controlling terminal, and a BBS that runs its
  // doors on a pseudo-terminal hands that same terminal over as the line.
  if (any_same_device(device_of_fd(fd), line)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void show_console_line(const std::string& text, const std::string& log, const std::vector<DeviceId>& line,
                       bool wanted) {
  UniqueFd fd(open_sysop_terminal(line, O_WRONLY, wanted));
  if (!fd) return error_line("zarnkrow: " + log + "\n");
  std::string out = "\n" + text + "\n";
  ssize_t ignored = ::write(fd.get(), out.data(), out.size());
  (void)ignored;
}

bool sysop_terminal_present(const std::vector<DeviceId>& line, bool wanted) {
  return UniqueFd(open_sysop_terminal(line, O_RDONLY | O_NONBLOCK, wanted)).valid();
}

}  // namespace zarn
