#include "platform/console_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace zarn {

void show_console_line(const std::string& text) {
  std::string out = "\n" + text + "\n";
  const char* mode = std::getenv("DOOR_CONSOLE");
  int fd = -1;
  if (!(mode && std::strcmp(mode, "none") == 0)) fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  int target = fd >= 0 ? fd : 2;
  ssize_t ignored = ::write(target, out.data(), out.size());
  (void)ignored;
  if (fd >= 0) ::close(fd);
}

}  // namespace zarn
