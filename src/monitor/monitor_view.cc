// The attached monitor. It trusts the call no more than the call trusts it:
// the socket's owner is checked, and every message is parsed with bounds.
#include "monitor/monitor_view.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "codec/keys.h"
#include "codec/monitor_frames.h"
#include "monitor/monitor_connect.h"
#include "monitor/monitor_listing.h"
#include "monitor/node_name.h"
#include "monitor/run_dir.h"
#include "platform/console/console_curses.h"
#include "platform/process/clock_real.h"
#include "platform/process/signals.h"
#include "platform/unique_fd.h"

namespace zarn {
namespace {

constexpr int kNoticeMs = 3000;        // a notice of the monitor's own stays this long
constexpr int kNoticeRow = 24;         // the status row, shown at every terminal size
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
constexpr int kAnswerMs = 3000;      // a live call answers at once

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
      if (f->type == frame::kRefused) {
        // Too many monitors, or let go for not reading.
        ended = "node " + node + " refused the monitor: " + shown_text(f->body, false);
        break;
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
    if (drawn)
      console->show_view(notice ? with_notice(screens.planes[0], notice) : screens.planes[0], screens.planes[1]);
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

// The user a call belongs to, as its socket or its peer says.
std::string owner_of(const RunDir& dir, const std::string& node, int fd) {
  long uid = fd >= 0 ? socket_peer_uid(fd) : -1;
  struct stat st {};
  if (uid < 0) {
    // A socket that cannot even be looked at is in the run directory's
    // owner's directory: that is whose call it is.
    uid = ::fstatat(dir.fd.get(), node.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_uid : dir.owner;
  }
  return shown_text(user_name(static_cast<unsigned>(uid)), false);
}

int attach(const std::string& node) {
  if (!is_monitor_name(node)) return fail(node + ": not a node number");
  RunDir dir;
  std::string why;
  if (!open_run_dir(monitor_run_dir(), &dir, &why)) {
    if (errno == ENOENT) return fail("no call is running on node " + node);
    return fail(why);
  }
  const int64_t deadline = monotonic_ms() + kAnswerMs;
  UniqueFd fd;
  switch (connect_monitor_socket(dir.entry(node), kAnswerMs, &fd)) {
    case SocketAnswer::kAnswers:
      break;
    case SocketAnswer::kNobody:
    case SocketAnswer::kGone:
      return fail("no call is running on node " + node);
    case SocketAnswer::kDenied:
      return fail("node " + node + ": permission denied (a call of user " + owner_of(dir, node, -1) + ")");
    case SocketAnswer::kTimedOut:
      return fail("node " + node + " does not answer (stopped or busy)");
  }
  if (!fd) return fail("node " + node + " does not answer (stopped or busy)");
  // Only a call this user believes is shown, and sent keys.
  long uid = socket_peer_uid(fd.get());
  if (uid < 0 || !monitor_trusts_call(static_cast<unsigned>(uid), dir))
    return fail("node " + node + " is another user's call (" + owner_of(dir, node, fd.get()) + ")");
  FrameReader reader;
  auto f = first_frame(fd.get(), reader, deadline);
  if (f && f->type == frame::kInfo) {
    int version = 0;
    auto info = decode_info(f->body, &version);
    if (!info && version > frame::kVersion)
      return fail("node " + node + " runs a door whose monitor frames (version " + std::to_string(version) +
                  ") this door cannot read (version " + std::to_string(frame::kVersion) + ")");
    if (!info) return fail("node " + node + " sent a broken message");
    // A call with every monitor place taken sends its info (for a listing)
    // and the refusal together: said before the terminal is taken over.
    const bool in_shell = info->activity == kShellActivity;
    char buf[4096];
    ssize_t n = ::recv(fd.get(), buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) reader.feed(std::string_view(buf, static_cast<size_t>(n)));
    FrameReader ahead = reader;
    if (auto next = ahead.next(); next && next->type == frame::kRefused)
      return fail("node " + node + " refused the monitor: " + shown_text(next->body, false));
    return watch(node, fd.get(), reader, in_shell);
  }
  if (f && f->type == frame::kRefused)
    return fail("node " + node + " refused the monitor: " + shown_text(f->body, false));
  if (!f && !reader.failed()) return fail("node " + node + " does not answer (stopped or busy)");
  return fail("no call is running on node " + node);
}

}  // namespace

int attach_monitor(const std::string& node) {
  install_signal_handlers();  // a hang-up or SIGTERM gives the terminal back
  return attach(node);
}

}  // namespace zarn
