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
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "codec/keys.h"
#include "monitor/node_name.h"
#include "platform/clock_real.h"
#include "platform/unique_fd.h"
#include "platform/console_curses.h"
#include "codec/cp437.h"
#include "monitor/monitor_server.h"
#include "platform/signals.h"

namespace zarn {
namespace {

constexpr int kAnswerMs = 3000;  // a live call answers at once
constexpr int kNoticeMs = 3000;  // a notice of the monitor's own stays this long
constexpr int kNoticeRow = 24;   // the status row, shown at every terminal size
constexpr uint8_t kNoticeAttr = 0x4F;  // bright white on red
constexpr char kShellOnlyAtConsole[] = "The shell (Alt-J) runs only at the call's own console.";
constexpr char kSysopInShell[] = "The sysop is in a shell at the call's console; the call waits.";

// The door's own word for a call whose sysop has gone to the shell.
constexpr char kShellActivity[] = "shell";

bool is_alt_j(const ConsoleKey& key) {
  return key.alt && key.text.size() == 2 && key.text[1] == static_cast<char>(scan::kAltJ);
}

// `text` across the status row of the door's plane, centred.
Screen with_notice(Screen screen, std::string_view text) {
  size_t n = std::min<size_t>(text.size(), kScreenCols);
  size_t left = (kScreenCols - n) / 2;
  for (int col = 1; col <= kScreenCols; ++col) {
    size_t i = static_cast<size_t>(col - 1);
    uint8_t ch = i >= left && i < left + n ? static_cast<uint8_t>(text[i - left]) : ' ';
    screen.at(kNoticeRow, col) = Cell{ch, kNoticeAttr};
  }
  return screen;
}
constexpr int kIdleRepaintMs = 500;  // a resized terminal is redrawn this soon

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
enum class Reach { kOk, kNoCall, kDenied, kForeign, kNoAnswer };

// Connects within `deadline` (a stopped call's backlog fills up and would
// hold a blocking connect for ever).
Reach connect_to(const std::string& path, int64_t deadline, UniqueFd& fd) {
  int bound = static_cast<int>(std::max<int64_t>(0, deadline - monotonic_ms()));
  switch (connect_monitor_socket(path, bound, &fd)) {
    case SocketAnswer::kAnswers: break;
    case SocketAnswer::kDenied: return Reach::kDenied;
    case SocketAnswer::kTimedOut: return Reach::kNoAnswer;
    case SocketAnswer::kNobody:
    case SocketAnswer::kGone: return Reach::kNoCall;
  }
  if (!fd) return Reach::kNoAnswer;
  // Only a call of this user (or root) is believed about what it shows.
  long uid = socket_peer_uid(fd.get());
  if (uid < 0 || !monitor_peer_allowed(static_cast<unsigned>(uid))) {
    fd.reset();
    return Reach::kForeign;
  }
  return Reach::kOk;
}

// Reads until one whole frame is there or the deadline has passed.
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

int list_calls() {
  std::string dir = monitor_run_dir();
  std::vector<MonitorInfo> calls;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    // No run directory: no call has ever served one here.
    if (errno == ENOENT) {
      std::fputs(format_listing({}, false).c_str(), stdout);
      return 0;
    }
    int err = errno;
    std::fprintf(stderr, "zarnkrow: %s: %s\n", dir.c_str(),
                 err == EACCES || err == EPERM ? "permission denied" : std::strerror(err));
    return 1;
  }
  int status = 0;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    if (is_monitor_name(e->d_name)) names.emplace_back(e->d_name);
  }
  ::closedir(d);
  for (const std::string& name : names) {
    const int64_t deadline = monotonic_ms() + kAnswerMs;
    UniqueFd fd;
    Reach reach = connect_to(dir + "/" + name, deadline, fd);
    if (reach == Reach::kDenied) {
      std::fprintf(stderr, "zarnkrow: node %s: permission denied\n", name.c_str());
      status = 1;
      continue;
    }
    std::optional<Frame> f;
    FrameReader reader;
    if (reach == Reach::kOk) {
      f = first_frame(fd.get(), reader, deadline);
      if (!f) reach = Reach::kNoAnswer;
    }
    if (reach == Reach::kNoAnswer) {
      std::fprintf(stderr, "zarnkrow: node %s does not answer (stopped or busy); left out\n", name.c_str());
      continue;
    }
    if (f && f->type == frame::kInfo) {
      if (auto info = decode_info(f->body)) {
        // Listed by the name it is attached by: its socket's.
        info->name = name;
        info->node = std::atoi(name.c_str());
        calls.push_back(*info);
      }
    }
  }
  const bool utf8 = locale_is_utf8();
  std::setlocale(LC_CTYPE, "C");  // as the rest of the door runs
  std::fputs(format_listing(std::move(calls), utf8).c_str(), stdout);
  return status;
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

int watch(const std::string& node, int fd, FrameReader& reader, bool in_shell) {
  auto console = CursesConsole::open("/dev/tty");
  if (!console) return fail("the monitor needs a terminal to show node " + node + " on");
  MonitorScreens screens;
  bool drawn = false;
  std::string ended;
  int64_t alt_j_until = 0;  // the Alt-J notice shows until then
  for (;;) {
    bool shown = false;
    while (auto f = reader.next()) {
      if (f->type == frame::kInfo) {
        // The call says again what it is doing when the sysop goes to the
        // shell; its next screen is the door back from it.
        if (auto info = decode_info(f->body)) in_shell = info->activity == kShellActivity;
        continue;
      }
      bool this_shown = false;
      if (!apply_screen_frame(*f, screens, this_shown)) {
        ended = "node " + node + " sent a broken message";
        break;
      }
      if (this_shown) {
        shown = true;
        in_shell = false;
      }
    }
    if (!ended.empty()) break;
    if (reader.failed()) {
      ended = "node " + node + " sent a broken message";
      break;
    }
    if (shown) drawn = true;
    bool alt_j = false;
    while (auto key = console->take_key()) {
      if (key->text.size() == 1 && key->text[0] == kDetachKey) return 0;
      if (is_alt_j(*key)) {
        alt_j = true;  // the shell would run on the call's terminal, not this one
        continue;
      }
      send_key(fd, *key);
    }
    if (alt_j) alt_j_until = monotonic_ms() + kNoticeMs;
    const int64_t now = monotonic_ms();
    const char* notice = in_shell ? kSysopInShell : now < alt_j_until ? kShellOnlyAtConsole : nullptr;
    if (drawn) console->show_view(notice ? with_notice(screens.planes[0], notice) : screens.planes[0], screens.planes[1]);
    if (console->lost() || hangup_signalled()) return 0;
    int timeout = kIdleRepaintMs;
    int pending = console->pending_key_ms();
    if (pending >= 0) timeout = std::min(timeout, pending);
    if (now < alt_j_until) timeout = std::min<int64_t>(timeout, alt_j_until - now + 1);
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
  const int64_t deadline = monotonic_ms() + kAnswerMs;
  UniqueFd fd;
  switch (connect_to(path, deadline, fd)) {
    case Reach::kOk: break;
    case Reach::kNoCall: return fail("no call is running on node " + node);
    case Reach::kDenied: return fail("node " + node + ": permission denied");
    case Reach::kForeign: return fail("node " + node + " is another user's call");
    case Reach::kNoAnswer: return fail("node " + node + " does not answer (stopped or busy)");
  }
  FrameReader reader;
  auto f = first_frame(fd.get(), reader, deadline);
  if (f && f->type == frame::kInfo) {
    auto info = decode_info(f->body);
    return watch(node, fd.get(), reader, info && info->activity == kShellActivity);
  }
  if (f && f->type == frame::kRefused)
    return fail("node " + node + " refused the monitor: " + shown_text(f->body, false));
  if (!f && !reader.failed()) return fail("node " + node + " does not answer (stopped or busy)");
  return fail("no call is running on node " + node);
}

}  // namespace

std::string format_listing(std::vector<MonitorInfo> calls, bool utf8) {
  if (calls.empty()) return "No calls are running.\n";
  std::sort(calls.begin(), calls.end(), [](const MonitorInfo& a, const MonitorInfo& b) {
    return a.node != b.node ? a.node < b.node : a.name < b.name;
  });
  std::string out = "node        caller                     minutes  doing        terminal\n";
  for (const MonitorInfo& c : calls) {
    char num[32];
    std::snprintf(num, sizeof num, "%-11s ", shown_text(c.name, false).c_str());
    std::string caller = shown_text(c.caller.substr(0, 26), utf8);
    // Pad by characters: a code page 437 glyph may be several UTF-8 bytes.
    caller += std::string(26 - std::min<size_t>(26, c.caller.substr(0, 26).size()), ' ');
    char rest[64];
    std::snprintf(rest, sizeof rest, " %7d  ", c.minutes_left);
    std::string doing = shown_text(c.activity, utf8);
    if (!c.terminal.empty()) {
      doing += std::string(13 - std::min<size_t>(12, c.activity.size()), ' ');
      doing += shown_text(c.terminal, utf8);
    }
    out += std::string(num) + caller + rest + doing + "\n";
  }
  return out;
}

int run_monitor(const std::optional<std::string>& node) {
  install_signal_handlers();  // a hang-up or SIGTERM gives the terminal back
  if (!node) return list_calls();
  return attach(*node);
}

}  // namespace zarn
