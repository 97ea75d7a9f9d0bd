// The monitor process. It trusts the call no more than the call trusts it:
// the socket's owner is checked, and every message is parsed with bounds.
#include "monitor/monitor_client.h"

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "platform/clock_real.h"
#include "platform/console_curses.h"
#include "codec/cp437.h"
#include "monitor/monitor_server.h"
#include "platform/signals.h"

namespace zarn {
namespace {

constexpr int kFirstFrameMs = 3000;  // a live call answers at once
constexpr int kIdleRepaintMs = 500;  // a resized terminal is redrawn this soon

bool all_digits(std::string_view s) {
  return !s.empty() && s.size() <= 7 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string shown_text(std::string_view cp437, bool utf8) {
  std::string out;
  for (char c : cp437) {
    auto b = static_cast<uint8_t>(c);
    if (b < 32 || b == 127) out += '?';
    else if (utf8) out += cp437_utf8(b);
    else out += cp437_ascii(b);
  }
  return out;
}

// How a connection to a call went.
enum class Reach { kOk, kNoCall, kDenied, kForeign };

Reach connect_to(const std::string& path, int& fd) {
  fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Reach::kNoCall;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return Reach::kNoCall;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int r;
  do {
    r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    int err = errno;
    ::close(fd);
    fd = -1;
    return err == EACCES || err == EPERM ? Reach::kDenied : Reach::kNoCall;
  }
  // Only a call of this user (or root) is believed about what it shows.
  long uid = socket_peer_uid(fd);
  if (uid < 0 || !monitor_peer_allowed(static_cast<unsigned>(uid))) {
    ::close(fd);
    fd = -1;
    return Reach::kForeign;
  }
  return Reach::kOk;
}

// Reads until one whole frame is there or `ms` have passed.
std::optional<Frame> first_frame(int fd, FrameReader& reader, int ms) {
  int64_t deadline = monotonic_ms() + ms;
  for (;;) {
    if (auto f = reader.next()) return f;
    int64_t left = deadline - monotonic_ms();
    if (left <= 0 || reader.failed()) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    reader.feed(std::string_view(buf, static_cast<size_t>(n)));
  }
}

int list_calls() {
  std::string dir = monitor_run_dir();
  std::vector<MonitorInfo> calls;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (!is_monitor_name(e->d_name)) continue;
      int fd = -1;
      if (connect_to(dir + "/" + e->d_name, fd) != Reach::kOk) continue;
      FrameReader reader;
      auto f = first_frame(fd, reader, kFirstFrameMs);
      if (f && f->type == frame::kInfo) {
        if (auto info = decode_info(f->body)) calls.push_back(*info);
      }
      ::close(fd);
    }
    ::closedir(d);
  }
  const bool utf8 = locale_is_utf8();
  std::setlocale(LC_CTYPE, "C");  // as the rest of the door runs
  std::fputs(format_listing(std::move(calls), utf8).c_str(), stdout);
  return 0;
}

int fail(const std::string& text) {
  std::fprintf(stderr, "zarnkrow: %s\n", text.c_str());
  return 1;
}

void send_key(int fd, const ConsoleKey& key) {
  std::string f = encode_key(key);
  // A call that does not take its keys loses them; the monitor never waits.
  ssize_t ignored = ::send(fd, f.data(), f.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  (void)ignored;
}

int watch(const std::string& node, int fd, FrameReader& reader) {
  auto console = CursesConsole::open("/dev/tty");
  if (!console) return fail("the monitor needs a terminal to show node " + node + " on");
  MonitorScreens screens;
  bool drawn = false;
  std::string ended;
  for (;;) {
    bool shown = false;
    while (auto f = reader.next()) {
      if (f->type == frame::kInfo) continue;
      if (!apply_screen_frame(*f, screens, shown)) {
        ended = "node " + node + " sent a broken message";
        break;
      }
    }
    if (!ended.empty()) break;
    if (reader.failed()) {
      ended = "node " + node + " sent a broken message";
      break;
    }
    if (shown) drawn = true;
    if (drawn) console->show_view(screens.planes[0], screens.planes[1]);
    while (auto key = console->take_key()) {
      if (key->text.size() == 1 && key->text[0] == kDetachKey) return 0;
      send_key(fd, *key);  // the call drops what a monitor may not ask for (Alt-J)
    }
    if (console->lost() || hangup_signalled()) return 0;
    int timeout = kIdleRepaintMs;
    int pending = console->pending_key_ms();
    if (pending >= 0) timeout = std::min(timeout, pending);
    pollfd fds[2] = {{fd, POLLIN, 0}, {console->wait_fd(), POLLIN, 0}};
    ::poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout);
    if (fds[0].revents != 0) {
      char buf[16384];
      ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK)) {
        ended.clear();
        break;  // the call has ended
      }
      if (n > 0) reader.feed(std::string_view(buf, static_cast<size_t>(n)));
    }
  }
  console.reset();  // the terminal back as it was
  if (!ended.empty()) return fail(ended);
  std::printf("zarnkrow: the call on node %s has ended.\n", node.c_str());
  return 0;
}

int attach(const std::string& node) {
  if (!is_monitor_name(node)) return fail(node + ": not a node number");
  std::string path = monitor_run_dir() + "/" + node;
  int fd = -1;
  switch (connect_to(path, fd)) {
    case Reach::kOk: break;
    case Reach::kNoCall: return fail("no call is running on node " + node);
    case Reach::kDenied: return fail("node " + node + ": permission denied");
    case Reach::kForeign: return fail("node " + node + " is another user's call");
  }
  FrameReader reader;
  auto f = first_frame(fd, reader, kFirstFrameMs);
  int status;
  if (f && f->type == frame::kInfo) {
    status = watch(node, fd, reader);
  } else if (f && f->type == frame::kRefused) {
    status = fail("node " + node + " refused the monitor: " + shown_text(f->body, false));
  } else {
    status = fail("no call is running on node " + node);
  }
  ::close(fd);
  return status;
}

}  // namespace

bool is_monitor_name(std::string_view name) {
  size_t dash = name.find('-');
  if (dash == std::string_view::npos) return all_digits(name);
  return all_digits(name.substr(0, dash)) && all_digits(name.substr(dash + 1));
}

std::string format_listing(std::vector<MonitorInfo> calls, bool utf8) {
  if (calls.empty()) return "No calls are running.\n";
  std::sort(calls.begin(), calls.end(), [](const MonitorInfo& a, const MonitorInfo& b) {
    return a.node != b.node ? a.node < b.node : a.name < b.name;
  });
  std::string out = "node        caller                     minutes  doing\n";
  for (const MonitorInfo& c : calls) {
    char num[32];
    std::snprintf(num, sizeof num, "%-11s ", shown_text(c.name, false).c_str());
    std::string caller = shown_text(c.caller.substr(0, 26), utf8);
    // Pad by characters: a code page 437 glyph may be several UTF-8 bytes.
    caller += std::string(26 - std::min<size_t>(26, c.caller.substr(0, 26).size()), ' ');
    char rest[64];
    std::snprintf(rest, sizeof rest, " %7d  ", c.minutes_left);
    out += std::string(num) + caller + rest + shown_text(c.activity, utf8) + "\n";
  }
  return out;
}

int run_monitor(const std::optional<std::string>& node) {
  install_signal_handlers();  // a hang-up or SIGTERM gives the terminal back
  if (!node) return list_calls();
  return attach(*node);
}

}  // namespace zarn
