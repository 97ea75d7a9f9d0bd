#include "platform/lines/line_tcp.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "codec/text_ops.h"
#include "platform/process/clock_real.h"
#include "platform/process/signals.h"

namespace zarn {
namespace {

bool valid_port(std::string_view digits) { return digits.size() <= 5 && digits_value(digits, 1, 65535).has_value(); }

// One address, waited on until `deadline`; the connected socket, or none
// with the reason in `error`.
UniqueFd connect_one(const addrinfo& ai, int64_t deadline, int* error) {
  UniqueFd fd(socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai.ai_protocol));
  if (!fd) {
    *error = errno;
    return fd;
  }
  int r = connect(fd.get(), ai.ai_addr, ai.ai_addrlen);
  int why = r == 0 ? 0 : errno;
  if (r != 0 && why == EINPROGRESS) {
    why = ETIMEDOUT;
    for (;;) {
      int64_t left = deadline - monotonic_ms();
      if (left <= 0) break;
      pollfd p{fd.get(), POLLOUT, 0};
      int n = poll(&p, 1, static_cast<int>(left));
      // The BBS's hang-up signal: the caller has gone, stop waiting.
      if (n < 0 && errno == EINTR && !hangup_signalled()) continue;
      if (n < 0) why = errno;
      if (n <= 0) break;
      int so_error = 0;
      socklen_t len = sizeof so_error;
      if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) so_error = errno;
      why = so_error;
      if (so_error == 0) r = 0;
      break;
    }
  }
  if (r != 0) {
    *error = why;
    return UniqueFd();
  }
  // The StreamLine sets the flag it wants; hand the socket over blocking, as
  // a BBS would.
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  // Keys and screen updates are small writes that should not wait.
  int one = 1;
  setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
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

std::string tcp_line_name(const TcpTarget& target) {
  bool v6 = target.host.find(':') != std::string::npos;
  return "tcp:" + (v6 ? "[" + target.host + "]" : target.host) + ":" + target.port;
}

namespace {

// A look-up still running when its wait ran out keeps using its request
// block; the blocks live here until the process ends, reachable, so that a
// late answer never writes into freed memory.
struct Lookup {
  addrinfo hints{};
  gaicb request{};
  std::string host, port;
};
std::vector<std::unique_ptr<Lookup>>& abandoned_lookups() {
  static std::vector<std::unique_ptr<Lookup>> list;
  return list;
}

// The addresses of the target, looked up by the resolver in the background so
// that the wait for a name server ends at `deadline` like the connect's.
addrinfo* look_up(const TcpTarget& target, int64_t deadline, const std::string& name, std::string* err) {
  auto lookup = std::make_unique<Lookup>();
  lookup->host = target.host;
  lookup->port = target.port;
  lookup->hints.ai_family = AF_UNSPEC;
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->hints.ai_flags = AI_NUMERICSERV;
  // An address needs no name server: answered at once, without a helper.
  addrinfo hints = lookup->hints;
  hints.ai_flags |= AI_NUMERICHOST;
  addrinfo* list = nullptr;
  if (getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &list) == 0) return list;
  lookup->request.ar_name = lookup->host.c_str();
  lookup->request.ar_service = lookup->port.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* requests[] = {&lookup->request};
  int r = getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr);
  if (r != 0) {
    fail(err, name + ": " + gai_strerror(r));
    return nullptr;
  }
  bool hung_up = false;
  for (;;) {
    r = gai_error(&lookup->request);
    if (r != EAI_INPROGRESS) break;
    int64_t left = deadline - monotonic_ms();
    hung_up = hangup_signalled();
    if (left <= 0 || hung_up) break;
    timespec wait{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000L};
    const gaicb* waiting[] = {&lookup->request};
    gai_suspend(waiting, 1, &wait);  // woken by the answer, a signal or the bound
  }
  if (r == 0) return lookup->request.ar_result;
  if (r == EAI_INPROGRESS) {
    if (gai_cancel(&lookup->request) != EAI_CANCELED) abandoned_lookups().push_back(std::move(lookup));
    // The BBS's hang-up signal ends the wait too: the caller left meanwhile.
    errno = hung_up ? EINTR : ETIMEDOUT;
    fail(err, name + (hung_up ? ": hung up during the name look-up" : ": the name look-up timed out"));
    return nullptr;
  }
  fail(err, name + ": " + (r == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(r)));
  return nullptr;
}

}  // namespace

UniqueFd connect_tcp(const TcpTarget& target, std::string* err, int timeout_ms) {
  const int64_t deadline = monotonic_ms() + timeout_ms;
  const std::string name = tcp_line_name(target);
  addrinfo* list = look_up(target, deadline, name, err);
  if (!list) return UniqueFd();
  UniqueFd fd;
  int last_error = ETIMEDOUT;
  for (addrinfo* ai = list; ai != nullptr && !fd; ai = ai->ai_next) {
    if (monotonic_ms() >= deadline || hangup_signalled()) break;
    fd = connect_one(*ai, deadline, &last_error);
  }
  freeaddrinfo(list);
  if (!fd && hangup_signalled()) {
    fail(err, name + ": hung up during the connect");
  } else if (!fd) {
    fail(err, os_error(name, last_error));
  }
  return fd;
}

}  // namespace zarn
