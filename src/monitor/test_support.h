#pragma once
// Test help for the monitor's sockets: a call that is alive but answers
// nobody (a stopped call), its listen backlog full.
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <string>
#include <vector>

#include "monitor/monitor_server.h"
#include "platform/unique_fd.h"

namespace zarn::testing {

/// A socket listening at `path` with a backlog of 0 that never accepts, and
/// the connections that filled its queue; a connect to it then waits.
struct FullBacklog {
  explicit FullBacklog(const std::string& path) : listener(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    bound = ::bind(listener.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::listen(listener.get(), 0) == 0;
    for (int i = 0; bound && i < 64; ++i) {
      UniqueFd fd;
      if (connect_monitor_socket(path, 0, &fd) != SocketAnswer::kAnswers || !fd) break;
      queued.push_back(std::move(fd));
    }
  }
  UniqueFd listener;
  bool bound = false;
  std::vector<UniqueFd> queued;
};

}  // namespace zarn::testing
