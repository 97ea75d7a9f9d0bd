#pragma once
// Test help for the monitor's sockets: a call that is alive but answers
// nobody (a stopped call), its listen backlog full; a call that answers
// every connection with the same bytes (a door of another version, say).
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "monitor/monitor_connect.h"
#include "platform/unique_fd.h"

namespace zarn::testing {

/// A socket bound at `path` (false when it cannot be).
inline UniqueFd bound_socket(const std::string& path) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) fd.reset();
  return fd;
}

/// A socket listening at `path` with a backlog of 0 that never accepts, and
/// the connections that filled its queue; a connect to it then waits.
struct FullBacklog {
  explicit FullBacklog(const std::string& path) : listener(bound_socket(path)) {
    bound = listener && ::listen(listener.get(), 0) == 0;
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

/// Serves `listener` (listening already) until `stop` is readable: every
/// connection gets `reply` and is closed. What a fake call's thread or
/// child runs.
inline void answer_with(int listener, int stop, const std::string& reply) {
  for (;;) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {stop, POLLIN, 0}};
    if (::poll(fds, 2, 30000) <= 0 || fds[1].revents != 0) return;
    UniqueFd c(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    if (c && !reply.empty()) {
      ssize_t ignored = ::send(c.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
      (void)ignored;
    }
  }
}

/// A call at `path` that answers every connection with `reply` and closes
/// it, on a thread of its own until the object goes.
class FakeCall {
 public:
  FakeCall(const std::string& path, std::string reply) : listener_(bound_socket(path)) {
    int p[2];
    if (!listener_ || ::listen(listener_.get(), 8) != 0 || ::pipe(p) != 0) return;
    stop_read_.reset(p[0]);
    stop_write_.reset(p[1]);
    thread_ = std::thread(answer_with, listener_.get(), stop_read_.get(), std::move(reply));
  }
  ~FakeCall() {
    stop_write_.reset();  // the thread sees the end of the pipe
    if (thread_.joinable()) thread_.join();
  }
  bool serving() const { return thread_.joinable(); }

 private:
  UniqueFd listener_, stop_read_, stop_write_;
  std::thread thread_;
};

}  // namespace zarn::testing
