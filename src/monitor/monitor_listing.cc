// The listing trusts a call no more than the call trusts it: the socket's
// owner is checked, and every message is parsed with bounds.
#include "monitor/monitor_listing.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>

#include "codec/cp437.h"
#include "monitor/monitor_connect.h"
#include "monitor/node_name.h"
#include "monitor/run_dir.h"
#include "platform/console/console_curses.h"
#include "platform/process/clock_real.h"
#include "platform/process/signals.h"

namespace zarn {
namespace {

using State = ListedCall::State;

// One call being asked.
struct Probe {
  ListedCall call;
  UniqueFd fd;
  FrameReader reader;
  bool done = false;
  bool listed = true;     // false: no call after all (a socket nobody listens on)
  int64_t retry_at = -1;  // its backlog was full: tried again then
  int pause_ms = kRetryFirstMs;
  long peer_uid = -1;
};

void finish(Probe& p, State state, std::string detail = {}) {
  p.call.state = state;
  p.call.detail = std::move(detail);
  p.done = true;
  p.fd.reset();
}

void try_connect(Probe& p, const RunDir& dir, int64_t now) {
  UniqueFd fd;
  switch (connect_monitor_socket(dir.entry(p.call.name), 0, &fd)) {
    case SocketAnswer::kAnswers:
      break;
    case SocketAnswer::kNobody:
    case SocketAnswer::kGone:
    case SocketAnswer::kTimedOut:
      p.listed = false;  // a socket a killed call left behind, or gone
      p.done = true;
      return;
    case SocketAnswer::kDenied: {
      struct stat st {};
      bool known = ::fstatat(dir.fd.get(), p.call.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
      finish(p, State::kAnotherUsers, user_name(known ? st.st_uid : dir.owner));
      return;
    }
  }
  if (!fd) {
    p.retry_at = now + p.pause_ms;
    p.pause_ms = std::min(p.pause_ms * 2, kRetryLongestMs);
    return;
  }
  p.retry_at = -1;
  long uid = socket_peer_uid(fd.get());
  if (uid < 0 || !monitor_trusts_call(static_cast<unsigned>(uid), dir)) {
    finish(p, State::kAnotherUsers, uid < 0 ? "?" : user_name(static_cast<unsigned>(uid)));
    return;
  }
  p.peer_uid = uid;
  p.fd = std::move(fd);
}

// What the call's first frame says about it.
void take_first_frame(Probe& p, const Frame& f) {
  if (f.type == frame::kRefused) {
    // A call of root refuses a monitor of another user: that is what it is.
    if (p.peer_uid >= 0 && static_cast<uid_t>(p.peer_uid) != ::geteuid())
      finish(p, State::kAnotherUsers, user_name(static_cast<unsigned>(p.peer_uid)));
    else
      finish(p, State::kRefused, std::string(f.body));
    return;
  }
  int version = 0;
  std::optional<MonitorInfo> info;
  if (f.type == frame::kInfo) info = decode_info(f.body, &version);
  if (!info) {
    finish(p, State::kUnreadable,
           f.type == frame::kInfo && version > frame::kVersion
               ? "its monitor frames are of version " + std::to_string(version) + ", this door reads " +
                     std::to_string(frame::kVersion)
               : "it sent no information this door knows");
    return;
  }
  // Listed by the name it is attached by: its socket's.
  p.call.info = *info;
  p.call.info.name = p.call.name;
  p.call.info.node = p.call.node;
  finish(p, State::kRunning);
}

void read_probe(Probe& p) {
  char buf[4096];
  for (;;) {
    ssize_t n = ::recv(p.fd.get(), buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) break;
    p.reader.feed(std::string_view(buf, static_cast<size_t>(n)));
    if (auto f = p.reader.next()) return take_first_frame(p, *f);
    if (p.reader.failed()) break;
  }
  finish(p, State::kUnreadable, "it sent no information this door knows");
}

// Asks every probe at once until each has answered or the deadline passed.
void ask_all(std::vector<Probe>& probes, const RunDir& dir, int bound_ms) {
  const int64_t deadline = monotonic_ms() + bound_ms;
  for (Probe& p : probes) try_connect(p, dir, monotonic_ms());
  for (;;) {
    const int64_t now = monotonic_ms();
    std::vector<pollfd> fds;
    std::vector<Probe*> polled;
    int64_t wake = deadline;
    bool pending = false;
    for (Probe& p : probes) {
      if (!p.done && p.retry_at >= 0 && p.retry_at <= now) try_connect(p, dir, now);
      if (p.done) continue;
      pending = true;
      if (p.fd) {
        fds.push_back({p.fd.get(), POLLIN, 0});
        polled.push_back(&p);
      } else {
        wake = std::min(wake, p.retry_at);
      }
    }
    if (!pending) return;
    if (now >= deadline) break;
    int r = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<int64_t>(0, wake - now)));
    if (r < 0 && errno != EINTR) break;
    for (size_t i = 0; r > 0 && i < fds.size(); ++i) {
      if (fds[i].revents != 0) read_probe(*polled[i]);
    }
  }
  for (Probe& p : probes) {
    if (!p.done) finish(p, State::kNoAnswer);
  }
}

std::string padded(std::string text, size_t width) {
  if (text.size() < width) text += std::string(width - text.size(), ' ');
  return text;
}

}  // namespace

std::string shown_text(std::string_view cp437, bool utf8) {
  std::string out;
  for (char c : cp437) {
    auto b = static_cast<uint8_t>(c);
    if (b < 32 || b == 127)
      out += '?';
    else if (utf8)
      out += cp437_utf8(b);
    else
      out += cp437_ascii(b);
  }
  return out;
}

bool find_calls(const std::string& dir_name, int bound_ms, std::vector<ListedCall>* calls, std::string* err) {
  calls->clear();
  RunDir dir;
  std::string why;
  if (!open_run_dir(dir_name, &dir, &why)) {
    // No run directory: no call has ever served one here.
    if (errno == ENOENT) return true;
    return fail(err, why);
  }
  UniqueFd readable = dir.open_for_reading();
  DIR* d = readable ? ::fdopendir(readable.get()) : nullptr;
  if (d == nullptr) {
    const int e = errno;
    return fail(err, e == EACCES || e == EPERM ? dir_name + ": permission denied" : os_error(dir_name, e));
  }
  readable.release();  // closedir closes it
  std::vector<Probe> probes;
  while (dirent* e = ::readdir(d)) {
    if (!is_monitor_name(e->d_name)) continue;
    Probe& p = probes.emplace_back();
    p.call.name = e->d_name;
    p.call.node = node_name_node(e->d_name);
  }
  ::closedir(d);
  ask_all(probes, dir, bound_ms);
  for (Probe& p : probes) {
    if (p.listed) calls->push_back(std::move(p.call));
  }
  return true;
}

std::string format_listing(std::vector<ListedCall> calls, bool utf8) {
  if (calls.empty()) return "No calls are running.\n";
  std::sort(calls.begin(), calls.end(), [](const ListedCall& a, const ListedCall& b) {
    return a.node != b.node ? a.node < b.node : a.name < b.name;
  });
  std::string out = "node        caller                     minutes  doing        terminal\n";
  for (const ListedCall& c : calls) {
    out += padded(shown_text(c.name, false), 11) + " ";
    switch (c.state) {
      case State::kRunning: {
        const std::string name = c.info.caller.substr(0, 26);
        // Padded by characters: a code page 437 glyph may be several UTF-8 bytes.
        out += shown_text(name, utf8) + std::string(26 - name.size(), ' ');
        char rest[32];
        std::snprintf(rest, sizeof rest, " %7d  ", c.info.minutes_left);
        out += rest + shown_text(c.info.activity, utf8);
        // What the caller's terminal said of itself (an older door's call tells nothing).
        if (!c.info.terminal.empty()) {
          out +=
              std::string(13 - std::min<size_t>(12, c.info.activity.size()), ' ') + shown_text(c.info.terminal, utf8);
        }
        break;
      }
      case State::kAnotherUsers:
        out += "(a call of user " + shown_text(c.detail, utf8) + "; only that user or root may attach)";
        break;
      case State::kNoAnswer:
        out += "(does not answer: stopped or busy)";
        break;
      case State::kUnreadable:
        out += "(a call this door cannot read: " + shown_text(c.detail, false) + ")";
        break;
      case State::kRefused:
        out += "(refuses the listing: " + shown_text(c.detail, utf8) + ")";
        break;
    }
    out += "\n";
  }
  return out;
}

int list_calls() {
  install_signal_handlers();  // a hang-up or SIGTERM ends it like any other
  std::vector<ListedCall> calls;
  std::string err;
  if (!find_calls(monitor_run_dir(), kListingBoundMs, &calls, &err)) {
    std::fprintf(stderr, "zarnkrow: %s\n", err.c_str());
    return 1;
  }
  const bool utf8 = locale_is_utf8();
  std::setlocale(LC_CTYPE, "C");  // as the rest of the door runs
  std::fputs(format_listing(std::move(calls), utf8).c_str(), stdout);
  return 0;
}

}  // namespace zarn
