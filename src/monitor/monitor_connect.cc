#include "monitor/monitor_connect.h"

#include <errno.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "monitor/run_dir.h"
#include "platform/process/clock_real.h"

namespace zarn {

SocketAnswer connect_monitor_socket(const std::string& path, int bound_ms, UniqueFd* out) {
  sockaddr_un addr{};
  if (!socket_address(path, addr)) return SocketAnswer::kGone;
  const int64_t deadline = monotonic_ms() + bound_ms;
  int pause_ms = kRetryFirstMs;
  for (;;) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) return SocketAnswer::kAnswers;  // cannot tell: taken as alive, left alone
    int r;
    do {
      r = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (r != 0 && errno == EINTR);
    // A Unix socket connects at once or not at all: EAGAIN is a listen
    // backlog that is full (a call that is stopped or busy).
    if (r == 0) {
      if (out) *out = std::move(fd);
      return SocketAnswer::kAnswers;
    }
    switch (errno) {
      case ECONNREFUSED:
        return SocketAnswer::kNobody;
      case ENOENT:
      case ENOTDIR:
        return SocketAnswer::kGone;
      case EACCES:
      case EPERM:
        return SocketAnswer::kDenied;
      case EAGAIN:
        break;
      default:
        return SocketAnswer::kGone;
    }
    if (bound_ms <= 0) return SocketAnswer::kAnswers;
    int64_t left = deadline - monotonic_ms();
    if (left <= 0) return SocketAnswer::kTimedOut;
    // Nothing to wait on for a backlog to make room: tried again, less
    // often the longer it stays full.
    ::poll(nullptr, 0, static_cast<int>(std::min<int64_t>(left, pause_ms)));
    pause_ms = std::min(pause_ms * 2, kRetryLongestMs);
  }
}

long socket_peer_uid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return -1;
  return static_cast<long>(cred.uid);
}

bool monitor_peer_allowed(unsigned uid) { return uid == 0 || uid == ::geteuid(); }

bool monitor_trusts_call(unsigned uid, const RunDir& dir) {
  if (monitor_peer_allowed(uid)) return true;
  // Only the owner could have put a socket in a directory no one else may
  // write to: root believes it is the call it serves.
  return ::geteuid() == 0 && dir.private_ && uid == dir.owner;
}

std::string user_name(unsigned uid) {
  std::vector<char> buf(4096);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr && pw.pw_name[0] != '\0')
    return pw.pw_name;
  return std::to_string(uid);
}

std::optional<Frame> first_frame(int fd, FrameReader& reader, int64_t deadline) {
  for (;;) {
    if (auto f = reader.next()) return f;
    int64_t left = deadline - monotonic_ms();
    if (left <= 0 || reader.failed()) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return std::nullopt;
    reader.feed(std::string_view(buf, static_cast<size_t>(n)));
  }
}

}  // namespace zarn
