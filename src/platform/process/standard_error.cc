#include "platform/process/standard_error.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace zarn {
namespace {

struct Routing {
  ErrorLineCopy copy;
  bool to_standard_error = true;
  bool copying = false;  // a copy that fails and says so does not copy again
};

Routing& routing() {
  static Routing r;
  return r;
}

void write_all(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nobody reads standard error: nothing more to do
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void route_error_lines(ErrorLineCopy copy, bool to_standard_error) {
  routing().copy = std::move(copy);
  routing().to_standard_error = to_standard_error;
}

void error_line(std::string_view text) {
  Routing& r = routing();
  if (r.to_standard_error) write_all(text);
  if (!r.copy || r.copying) return;
  r.copying = true;
  r.copy(text);
  r.copying = false;
}

bool standard_error_is_line(const std::vector<DeviceId>& line) {
  return any_same_device(device_of_fd(STDERR_FILENO), line);
}

}  // namespace zarn
