#include "platform/line_tcp.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/clock_real.h"
#include "platform/signals.h"

namespace zarn {
namespace {

bool valid_port(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return false;
  int n = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return false;
    n = n * 10 + (ch - '0');
  }
  return n >= 1 && n <= 65535;
}

// One address, waited on until `deadline`; the connected socket or -1.
int connect_one(const addrinfo& ai, int64_t deadline) {
  int fd = socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai.ai_protocol);
  if (fd < 0) return -1;
  int r = connect(fd, ai.ai_addr, ai.ai_addrlen);
  if (r != 0 && errno == EINPROGRESS) {
    for (;;) {
      int64_t left = deadline - monotonic_ms();
      if (left <= 0) break;
      pollfd p{fd, POLLOUT, 0};
      int n = poll(&p, 1, static_cast<int>(left));
      // The BBS's hang-up signal: the caller has gone, stop waiting.
      if (n < 0 && errno == EINTR && !hangup_signalled()) continue;
      if (n <= 0) break;
      int err = 0;
      socklen_t len = sizeof err;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) r = 0;
      break;
    }
  }
  if (r != 0) {
    close(fd);
    return -1;
  }
  // The StreamLine sets the flag it wants; hand the socket over blocking, as
  // a BBS would.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Keys and screen updates are small writes that should not wait.
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

}  // namespace

std::optional<TcpTarget> parse_tcp_line(std::string_view text) {
  constexpr std::string_view kPrefix = "tcp:";
  if (text.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  std::string_view rest = text.substr(kPrefix.size());
  TcpTarget t;
  size_t colon;
  if (!rest.empty() && rest.front() == '[') {
    size_t close = rest.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    if (close + 1 >= rest.size() || rest[close + 1] != ':') return std::nullopt;
    t.host = std::string(rest.substr(1, close - 1));
    colon = close + 1;
  } else {
    colon = rest.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    t.host = std::string(rest.substr(0, colon));
    // An IPv6 address must come in brackets, or its port could not be told.
    if (t.host.find(':') != std::string::npos) return std::nullopt;
  }
  std::string_view port = rest.substr(colon + 1);
  if (!valid_port(port)) return std::nullopt;
  t.port = std::string(port);
  return t;
}

int connect_tcp(const TcpTarget& target, int timeout_ms) {
  int64_t deadline = monotonic_ms() + timeout_ms;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  if (getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &list) != 0) return -1;
  int fd = -1;
  for (addrinfo* ai = list; ai != nullptr && fd < 0; ai = ai->ai_next) {
    if (monotonic_ms() >= deadline) break;
    fd = connect_one(*ai, deadline);
  }
  freeaddrinfo(list);
  return fd;
}

}  // namespace zarn
