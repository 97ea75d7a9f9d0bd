// The monitor socket of a call. Everything here is non-blocking: a monitor
// is a guest, and the call goes on whatever it does.
#include "monitor/monitor_server.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "monitor/node_name.h"
#include "monitor/run_dir.h"
#include "platform/process/clock_real.h"
#include "platform/process/signals.h"

namespace zarn {
namespace {

constexpr size_t kReadChunk = 1024;
constexpr int kReadsPerService = 4;  // a flooding monitor cannot hold the call
constexpr int kAcceptsPerService = 8;
constexpr const char kTooMany[] = "too many monitors on this call";
constexpr const char kNotYours[] = "this call belongs to another user";
constexpr const char kReadNothing[] = "this monitor read nothing for 30 seconds";
static_assert(MonitorServer::kStaleLimitMs == 30000, "kReadNothing names the limit");

// Sends without waiting and without SIGPIPE; -1 with errno on failure.
ssize_t send_now(int fd, const char* data, size_t n) { return ::send(fd, data, n, MSG_DONTWAIT | MSG_NOSIGNAL); }

void refuse(int fd, std::string before, const char* why) {
  std::string f = std::move(before) + encode_frame(frame::kRefused, why);
  ssize_t ignored = send_now(fd, f.data(), f.size());
  (void)ignored;
}

// The bytes a monitor has not read yet of what was sent to it (the kernel's
// count, which grows as its buffers are kept), 0 when it cannot tell.
int unread_bytes(int fd) {
  int n = 0;
  return ::ioctl(fd, SIOCOUTQ, &n) == 0 ? n : 0;
}

// True for a socket of this user that nobody answers on: what a call that
// was killed leaves behind, and the one thing a call may remove.
bool is_own_dead_socket(const RunDir& dir, const std::string& name) {
  struct stat st {};
  if (::fstatat(dir.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(st.st_mode) ||
      st.st_uid != geteuid())
    return false;
  return connect_monitor_socket(dir.entry(name), 0, nullptr) == SocketAnswer::kNobody;
}

// Removes the "node-pid" sockets whose call has gone: the process is not
// there and nobody answers (a socket is bound a moment before it listens, so
// the process is asked too).
void remove_dead_second_calls(const RunDir& dir) {
  UniqueFd readable = dir.open_for_reading();
  DIR* d = readable ? ::fdopendir(readable.get()) : nullptr;
  if (d == nullptr) return;
  readable.release();  // closedir closes it
  std::vector<std::string> dead;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    int pid = node_name_pid(name);
    if (pid <= 0 || !is_monitor_name(name)) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    dead.emplace_back(name);
  }
  ::closedir(d);
  for (const std::string& name : dead) {
    if (is_own_dead_socket(dir, name)) ::unlinkat(dir.fd.get(), name.c_str(), 0);
  }
}

}  // namespace

MonitorServer::MonitorServer() : epoll_(epoll_create1(EPOLL_CLOEXEC)) {}

MonitorServer::~MonitorServer() { close_socket(); }

MonitorServer::Outcome MonitorServer::listen(const std::string& run_dir, const std::string& name, std::string* err) {
  if (!epoll_) {
    fail(err, os_error("epoll"));
    return Outcome::kFailed;
  }
  RunDir dir;
  if (!check_run_dir(run_dir, &dir, err)) return Outcome::kFailed;
  // Every use from here goes through the descriptor that was checked.
  std::string path = dir.entry(name);
  sockaddr_un addr{};
  if (!socket_address(path, addr)) {
    fail(err, run_dir + "/" + name + ": name too long for a socket");
    return Outcome::kFailed;
  }
  remove_dead_second_calls(dir);
  struct stat old {};
  if (::fstatat(dir.fd.get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!is_own_dead_socket(dir, name)) {
      bool live = S_ISSOCK(old.st_mode) && connect_monitor_socket(path, 0, nullptr) == SocketAnswer::kAnswers;
      return live ? Outcome::kBusy : Outcome::kTaken;
    }
    ::unlinkat(dir.fd.get(), name.c_str(), 0);  // a call that has gone left it behind
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) {
    fail(err, os_error("socket"));
    return Outcome::kFailed;
  }
  // The socket is born 0600: no moment in which another user could connect.
  mode_t old_mask = ::umask(0177);
  int r = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int bind_errno = errno;
  ::umask(old_mask);
  if (r != 0) {
    if (bind_errno == EADDRINUSE) return Outcome::kBusy;  // another call was quicker
    fail(err, os_error(run_dir + "/" + name, bind_errno));
    return Outcome::kFailed;
  }
  if (::listen(fd.get(), 8) != 0) {
    fail(err, os_error(run_dir + "/" + name));
    ::unlinkat(dir.fd.get(), name.c_str(), 0);
    return Outcome::kFailed;
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd.get();
  if (epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd.get(), &ev) != 0) {
    fail(err, os_error("epoll"));
    ::unlinkat(dir.fd.get(), name.c_str(), 0);
    return Outcome::kFailed;
  }
  listen_fd_ = std::move(fd);
  dir_ = std::move(dir);
  path_ = path;
  name_ = name;
  set_fatal_unlink(path_.c_str());
  return Outcome::kServing;
}

void MonitorServer::close_socket() {
  if (!listen_fd_) return;
  set_fatal_unlink(nullptr);
  ::unlinkat(dir_.fd.get(), name_.c_str(), 0);
  listen_fd_.reset();  // also leaves the epoll set
  dir_ = RunDir{};
  path_.clear();
}

void MonitorServer::set_extra_wait_fd(int fd) {
  if (fd == extra_fd_ || !epoll_) return;
  if (extra_fd_ >= 0) epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, extra_fd_, nullptr);
  extra_fd_ = -1;
  if (fd < 0) return;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  if (epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &ev) == 0) extra_fd_ = fd;
}

MonitorInfo MonitorServer::info() const {
  MonitorInfo info = info_ ? info_() : MonitorInfo{};
  info.name = name_;
  info.node = node_name_node(name_);
  return info;
}

void MonitorServer::add_peer(UniqueFd fd) {
  if (peers_.size() >= kMaxPeers) {
    // A listing asks for the info alone: it is answered all the same.
    refuse(fd.get(), encode_info(info()), kTooMany);
    return;
  }
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
  auto p = std::make_unique<Peer>();
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd.get();
  if (epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd.get(), &ev) != 0) return;
  p->fd = std::move(fd);
  p->out = encode_info(info());
  if (have_screens_) encode_update(nullptr, last_, p->out);
  // In the shell, the info goes after the screen as well: the monitor shows
  // that the screen it has is the one the door left for the shell.
  if (away_) p->out += encode_info(info());
  peers_.push_back(std::move(p));
  // A key queue that is full reads no new monitor either.
  if (keys_.size() >= kMaxKeys) watch(*peers_.back(), false, false);
  flush(*peers_.back());
  drop_dead();
}

MonitorServer::Peer* MonitorServer::find(int fd) {
  for (auto& p : peers_) {
    if (p->fd.get() == fd) return p.get();
  }
  return nullptr;
}

void MonitorServer::service(int64_t now_ms) {
  if (!epoll_) return;
  // The door has taken every key: the monitors held back are read once
  // more, starting with the frames they had already sent. (Not at the first
  // free place: a flood would turn every key taken into two epoll_ctl.)
  if (keys_.empty()) {
    for (auto& p : peers_) {
      if (p->reading || p->dead) continue;
      watch(*p, true, p->writing);
      take_frames(*p);
    }
  }
  // Slots held by monitors that do not read are freed before anyone new
  // is accepted.
  drop_idle(now_ms);
  epoll_event events[kMaxPeers + 2];
  int n = epoll_wait(epoll_.get(), events, static_cast<int>(std::size(events)), 0);
  for (int i = 0; i < n; ++i) {
    int fd = events[i].data.fd;
    if (fd == listen_fd_.get()) {
      accept_all();
    } else if (Peer* p = find(fd)) {
      if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) read_peer(*p);
      if (!p->dead && (events[i].events & EPOLLOUT)) flush(*p);
    }
  }
  drop_dead();
}

void MonitorServer::drop_idle(int64_t now_ms) {
  for (auto& p : peers_) {
    if (p->dead) continue;
    if (p->stale && now_ms - p->stale_since > kStaleLimitMs) p->dead = true;
    const int unread = unread_bytes(p->fd.get());
    const bool waiting = unread > 0 || p->out.size() > p->sent;
    // What it has not read went down: it reads (the kernel frees what a
    // reader has taken whole).
    if (!waiting || p->quiet_since < 0 || unread < p->unread) p->quiet_since = now_ms;
    p->unread = unread;
    if (waiting && now_ms - p->quiet_since > kStaleLimitMs) {
      p->dead = true;
      refuse(p->fd.get(), "", kReadNothing);
      notes_.push_back("zarnkrow: " + (name_.empty() ? "" : "node " + name_ + ": ") +
                       "a sysop monitor that read nothing for 30 seconds was let go\n");
    }
  }
  drop_dead();
}

void MonitorServer::accept_all() {
  for (int i = 0; i < kAcceptsPerService; ++i) {
    UniqueFd fd(::accept4(listen_fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd) return;
    // The socket's mode keeps other users out; the peer's credentials are
    // checked all the same, for a directory or socket opened up by hand.
    long uid = socket_peer_uid(fd.get());
    if (uid < 0 || !monitor_peer_allowed(static_cast<unsigned>(uid))) {
      refuse(fd.get(), "", kNotYours);
      continue;
    }
    add_peer(std::move(fd));
  }
}

void MonitorServer::read_peer(Peer& p) {
  char buf[kReadChunk];
  for (int i = 0; i < kReadsPerService && !p.dead; ++i) {
    take_frames(p);
    if (p.dead || !p.reading) {
      // Held back with a full queue: a monitor that has hung up is let go
      // now (epoll reports a hang-up whether it is asked for or not).
      if (!p.reading) {
        pollfd pf{p.fd.get(), POLLRDHUP, 0};
        if (::poll(&pf, 1, 0) == 1 && (pf.revents & (POLLHUP | POLLERR | POLLRDHUP))) p.dead = true;
      }
      return;
    }
    ssize_t n = ::recv(p.fd.get(), buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      p.dead = true;  // detached, killed or broken
      break;
    }
    p.in.feed(std::string_view(buf, static_cast<size_t>(n)));
  }
  take_frames(p);
}

void MonitorServer::take_frames(Peer& p) {
  while (!p.dead) {
    if (keys_.size() >= kMaxKeys) {
      // The door has not taken the keys it has: nothing more is read from
      // any monitor until it has, so the sockets fill and the senders wait.
      for (auto& q : peers_) {
        if (q->reading) watch(*q, false, q->writing);
      }
      return;
    }
    auto f = p.in.next();
    if (!f) break;
    std::optional<ConsoleKey> key;
    if (f->type == frame::kKey) key = decode_key(f->body);
    if (!key) {
      p.dead = true;  // a monitor speaks only in keys
      break;
    }
    // The shell runs on the call's own terminal: a monitor cannot ask for
    // it; and while it runs, the door takes no keys at all.
    if (key->alt && key->text[1] == static_cast<char>(scan::kAltJ)) continue;
    if (away_) continue;
    keys_.push_back(std::move(*key));
  }
  if (p.in.failed()) p.dead = true;
}

void MonitorServer::flush(Peer& p) {
  // Read since the last send? Looked at before this one adds to it, so a
  // monitor that reads between two screens is seen to read.
  if (p.sent < p.out.size() && unread_bytes(p.fd.get()) < p.unread) p.quiet_since = -1;
  while (!p.dead) {
    while (p.sent < p.out.size()) {
      ssize_t n = send_now(p.fd.get(), p.out.data() + p.sent, p.out.size() - p.sent);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // A monitor that reads slowly but steadily never empties its queue:
        // what it has taken goes, so the queue holds only what it has not.
        if (p.sent >= kReadChunk * 16) {
          p.out.erase(0, p.sent);
          p.sent = 0;
        }
        watch(p, p.reading, true);
        return;
      }
      if (n <= 0) {
        p.dead = true;
        return;
      }
      p.sent += static_cast<size_t>(n);
      // Room again after a full socket: the monitor has read.
      if (p.writing) p.quiet_since = -1;
    }
    p.out.clear();
    p.sent = 0;
    // What it has yet to read, now that this is sent: a reader then takes
    // it down before the next look.
    p.unread = unread_bytes(p.fd.get());
    if (!p.stale) break;
    // Caught up after missing updates: the whole screen, as it is now.
    p.stale = false;
    encode_update(nullptr, last_, p.out);
  }
  watch(p, p.reading, false);
}

void MonitorServer::watch(Peer& p, bool want_read, bool want_write) {
  if (p.writing == want_write && p.reading == want_read) return;
  epoll_event ev{};
  ev.events = (want_read ? EPOLLIN : 0u) | (want_write ? EPOLLOUT : 0u);
  ev.data.fd = p.fd.get();
  epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, p.fd.get(), &ev);
  p.writing = want_write;
  p.reading = want_read;
}

void MonitorServer::drop_dead() {
  // Closing a descriptor also takes it out of the epoll set.
  peers_.erase(std::remove_if(peers_.begin(), peers_.end(), [](const auto& p) { return p->dead; }), peers_.end());
}

void MonitorServer::set_away(bool away) {
  if (away == away_) return;
  away_ = away;
  // Back from the shell, the door's next screen tells the monitors.
  if (!away) return;
  keys_.clear();
  std::string frame = encode_info(info());
  for (auto& p : peers_) {
    if (p->dead) continue;
    p->out += frame;
    flush(*p);
  }
  drop_dead();
}

void MonitorServer::publish(const Screen& door, const Screen& caller, int64_t now_ms) {
  if (peers_.empty()) {
    last_.planes[0] = door;
    last_.planes[1] = caller;
    have_screens_ = true;
    return;
  }
  if (have_screens_ && last_.planes[0] == door && last_.planes[1] == caller) return;
  MonitorScreens next;
  next.planes[0] = door;
  next.planes[1] = caller;
  std::string update;
  encode_update(have_screens_ ? &last_ : nullptr, next, update);
  last_ = next;
  have_screens_ = true;
  for (auto& p : peers_) {
    if (p->stale) continue;
    if (p->out.size() - p->sent + update.size() > kQueueLimit) {
      p->stale = true;
      p->stale_since = now_ms;
      continue;
    }
    p->out += update;
    flush(*p);
  }
  drop_dead();
}

}  // namespace zarn
