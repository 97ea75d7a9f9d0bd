// The monitor socket of a call. Everything here is non-blocking: a monitor
// is a guest, and the call goes on whatever it does.
#include "monitor/monitor_server.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "monitor/node_name.h"
#include "platform/clock_real.h"
#include "platform/signals.h"

namespace zarn {
namespace {

constexpr size_t kReadChunk = 1024;
constexpr int kReadsPerService = 4;  // a flooding monitor cannot hold the call
constexpr int kAcceptsPerService = 8;
constexpr int kRetryFirstMs = 5;     // a full backlog is tried again this soon,
constexpr int kRetryLongestMs = 200;  // doubling up to this
constexpr const char kTooMany[] = "too many monitors on this call";
constexpr const char kNotYours[] = "this call belongs to another user";

// Sends without waiting and without SIGPIPE; -1 with errno on failure.
ssize_t send_now(int fd, const char* data, size_t n) {
  return ::send(fd, data, n, MSG_DONTWAIT | MSG_NOSIGNAL);
}

void refuse(UniqueFd fd, const char* why) {
  std::string f = encode_frame(frame::kRefused, why);
  ssize_t ignored = send_now(fd.get(), f.data(), f.size());
  (void)ignored;
}

bool socket_address(const std::string& path, sockaddr_un& addr) {
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The directory's name without the slashes after it, so that lstat looks
// at the entry itself ("run/" would follow a symbolic link "run").
std::string without_trailing_slashes(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// True for a socket of this user that nobody answers on: what a call that
// was killed leaves behind, and the one thing a call may remove.
bool is_own_dead_socket(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) return false;
  return connect_monitor_socket(path, 0, nullptr) == SocketAnswer::kNobody;
}

// Removes the "node-pid" sockets whose call has gone: the process is not
// there and nobody answers (a socket is bound a moment before it listens, so
// the process is asked too).
void remove_dead_second_calls(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    int pid = node_name_pid(name);
    if (pid <= 0 || !is_monitor_name(name)) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::string path = dir + "/" + std::string(name);
    if (is_own_dead_socket(path)) ::unlink(path.c_str());
  }
  ::closedir(d);
}

}  // namespace

bool monitor_peer_allowed(unsigned uid) { return uid == 0 || uid == geteuid(); }

long socket_peer_uid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return -1;
  return static_cast<long>(cred.uid);
}

std::string monitor_run_dir() {
  const char* dir = std::getenv("ZARN_RUN_DIR");
  return dir != nullptr && *dir != '\0' ? dir : "run";
}

bool check_run_dir(const std::string& given, std::string* err) {
  const std::string dir = without_trailing_slashes(given);
  if (::mkdir(dir.c_str(), 0700) == 0) {
    // Made here: 0700 whatever the umask left of it.
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd || ::fchmod(fd.get(), 0700) != 0) return fail(err, os_error(given));
  } else if (errno != EEXIST) {
    return fail(err, os_error(given));
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return fail(err, os_error(given));
  if (S_ISLNK(st.st_mode)) return fail(err, given + ": is a symbolic link");
  if (!S_ISDIR(st.st_mode)) return fail(err, given + ": not a directory");
  if (st.st_uid != geteuid()) return fail(err, given + ": belongs to another user");
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return fail(err, given + ": group or others may write to it");
  return true;
}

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
      case ECONNREFUSED: return SocketAnswer::kNobody;
      case ENOENT:
      case ENOTDIR: return SocketAnswer::kGone;
      case EACCES:
      case EPERM: return SocketAnswer::kDenied;
      case EAGAIN: break;
      default: return SocketAnswer::kGone;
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

MonitorServer::MonitorServer() : epoll_(epoll_create1(EPOLL_CLOEXEC)) {}

MonitorServer::~MonitorServer() { close_socket(); }

MonitorServer::Outcome MonitorServer::listen(const std::string& run_dir, const std::string& name,
                                             std::string* err) {
  if (!epoll_) {
    fail(err, os_error("epoll"));
    return Outcome::kFailed;
  }
  if (!check_run_dir(run_dir, err)) return Outcome::kFailed;
  const std::string dir = without_trailing_slashes(run_dir);
  std::string path = dir + "/" + name;
  sockaddr_un addr{};
  if (!socket_address(path, addr)) {
    fail(err, path + ": name too long for a socket");
    return Outcome::kFailed;
  }
  remove_dead_second_calls(dir);
  struct stat old {};
  if (::lstat(path.c_str(), &old) == 0) {
    if (!is_own_dead_socket(path)) {
      bool live = S_ISSOCK(old.st_mode) && connect_monitor_socket(path, 0, nullptr) == SocketAnswer::kAnswers;
      return live ? Outcome::kBusy : Outcome::kTaken;
    }
    ::unlink(path.c_str());  // a call that has gone left it behind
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
    fail(err, os_error(path, bind_errno));
    return Outcome::kFailed;
  }
  if (::listen(fd.get(), 8) != 0) {
    fail(err, os_error(path));
    ::unlink(path.c_str());
    return Outcome::kFailed;
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd.get();
  if (epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd.get(), &ev) != 0) {
    fail(err, os_error("epoll"));
    ::unlink(path.c_str());
    return Outcome::kFailed;
  }
  listen_fd_ = std::move(fd);
  path_ = path;
  name_ = name;
  set_fatal_unlink(path_.c_str());
  return Outcome::kServing;
}

void MonitorServer::close_socket() {
  if (!listen_fd_) return;
  set_fatal_unlink(nullptr);
  ::unlink(path_.c_str());
  listen_fd_.reset();  // also leaves the epoll set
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
  info.node = std::atoi(name_.c_str());
  return info;
}

void MonitorServer::add_peer(UniqueFd fd) {
  if (peers_.size() >= kMaxPeers) {
    refuse(std::move(fd), kTooMany);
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
  for (auto& p : peers_) {
    if (p->stale && now_ms - p->stale_since > kStaleLimitMs) p->dead = true;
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
      refuse(std::move(fd), kNotYours);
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
    }
    p.out.clear();
    p.sent = 0;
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
  peers_.erase(std::remove_if(peers_.begin(), peers_.end(), [](const auto& p) { return p->dead; }),
               peers_.end());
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
