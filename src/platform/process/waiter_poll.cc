#include "platform/process/waiter_poll.h"

#include <poll.h>

#include <initializer_list>

namespace zarn {

void PollWaiter::wait(int timeout_ms, int fd_a, int fd_b) {
  pollfd fds[2];
  nfds_t n = 0;
  for (int fd : {fd_a, fd_b}) {
    if (fd < 0) continue;
    fds[n].fd = fd;
    fds[n].events = POLLIN;
    fds[n].revents = 0;
    ++n;
  }
  // EINTR is not retried: the signal that caused it (a hang-up) is exactly
  // what the caller must look at now.
  poll(fds, n, timeout_ms < 0 ? 0 : timeout_ms);
}

}  // namespace zarn
