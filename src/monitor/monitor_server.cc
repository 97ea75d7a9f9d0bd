// The monitor socket of a call. Everything here is non-blocking: a monitor
// is a guest, and the call goes on whatever it does.
#include "monitor/monitor_server.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/signals.h"

namespace zarn {
namespace {

constexpr size_t kReadChunk = 1024;
constexpr int kReadsPerService = 4;  // a flooding monitor cannot hold the call
constexpr int kAcceptsPerService = 8;
constexpr const char kTooMany[] = "too many monitors on this call";
constexpr const char kNotYours[] = "this call belongs to another user";

// Sends without waiting and without SIGPIPE; -1 with errno on failure.
ssize_t send_now(int fd, const char* data, size_t n) {
  return ::send(fd, data, n, MSG_DONTWAIT | MSG_NOSIGNAL);
}

void refuse(int fd, const char* why) {
  std::string f = encode_frame(frame::kRefused, why);
  ssize_t ignored = send_now(fd, f.data(), f.size());
  (void)ignored;
  ::close(fd);
}

// A socket at `path` answers: a call is serving it.
bool socket_is_live(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;  // cannot tell: leave it alone
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int err = errno;
  ::close(fd);
  if (r == 0) return true;
  return err != ECONNREFUSED && err != ENOENT;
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

MonitorServer::MonitorServer() { epoll_fd_ = epoll_create1(EPOLL_CLOEXEC); }

MonitorServer::~MonitorServer() {
  close_socket();
  for (auto& p : peers_) ::close(p->fd);
  if (epoll_fd_ >= 0) ::close(epoll_fd_);
}

MonitorServer::Outcome MonitorServer::listen(const std::string& run_dir, const std::string& name,
                                             std::string& why) {
  if (epoll_fd_ < 0) {
    why = std::string("epoll: ") + std::strerror(errno);
    return Outcome::kFailed;
  }
  if (::mkdir(run_dir.c_str(), 0700) != 0 && errno != EEXIST) {
    why = run_dir + ": " + std::strerror(errno);
    return Outcome::kFailed;
  }
  struct stat st {};
  if (::stat(run_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    why = run_dir + ": not a directory";
    return Outcome::kFailed;
  }
  // Another user's directory could hold a socket that is not the call's.
  if (st.st_uid != geteuid()) {
    why = run_dir + ": belongs to another user";
    return Outcome::kFailed;
  }
  std::string path = run_dir + "/" + name;
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
    why = path + ": name too long for a socket";
    return Outcome::kFailed;
  }
  struct stat old {};
  if (::lstat(path.c_str(), &old) == 0) {
    if (!S_ISSOCK(old.st_mode) || socket_is_live(path)) return Outcome::kBusy;
    ::unlink(path.c_str());  // a call that has gone left it behind
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = std::string("socket: ") + std::strerror(errno);
    return Outcome::kFailed;
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // The socket is born 0600: no moment in which another user could connect.
  mode_t old_mask = ::umask(0177);
  int r = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int err = errno;
  ::umask(old_mask);
  if (r != 0) {
    ::close(fd);
    if (err == EADDRINUSE) return Outcome::kBusy;  // another call was quicker
    why = path + ": " + std::strerror(err);
    return Outcome::kFailed;
  }
  if (::listen(fd, 8) != 0) {
    why = path + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(path.c_str());
    return Outcome::kFailed;
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev);
  listen_fd_ = fd;
  path_ = path;
  name_ = name;
  set_fatal_unlink(path_.c_str());
  return Outcome::kServing;
}

void MonitorServer::close_socket() {
  if (listen_fd_ < 0) return;
  set_fatal_unlink(nullptr);
  ::unlink(path_.c_str());
  ::close(listen_fd_);  // also leaves the epoll set
  listen_fd_ = -1;
  path_.clear();
}

void MonitorServer::set_extra_wait_fd(int fd) {
  if (fd == extra_fd_ || epoll_fd_ < 0) return;
  if (extra_fd_ >= 0) epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, extra_fd_, nullptr);
  extra_fd_ = -1;
  if (fd < 0) return;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) == 0) extra_fd_ = fd;
}

void MonitorServer::add_peer(int fd) {
  if (peers_.size() >= kMaxPeers) {
    refuse(fd, kTooMany);
    return;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  auto p = std::make_unique<Peer>();
  p->fd = fd;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
    ::close(fd);
    return;
  }
  MonitorInfo info = info_ ? info_() : MonitorInfo{};
  info.name = name_;
  info.node = std::atoi(name_.c_str());
  p->out = encode_info(info);
  if (have_screens_) encode_update(nullptr, last_, p->out);
  peers_.push_back(std::move(p));
  flush(*peers_.back());
  drop_dead();
}

MonitorServer::Peer* MonitorServer::find(int fd) {
  for (auto& p : peers_) {
    if (p->fd == fd) return p.get();
  }
  return nullptr;
}

void MonitorServer::service(int64_t now_ms) {
  if (epoll_fd_ < 0) return;
  epoll_event events[kMaxPeers + 2];
  int n = epoll_wait(epoll_fd_, events, static_cast<int>(std::size(events)), 0);
  for (int i = 0; i < n; ++i) {
    int fd = events[i].data.fd;
    if (fd == listen_fd_) {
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
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // The socket's mode keeps other users out; the peer's credentials are
    // checked all the same, for a directory or socket opened up by hand.
    long uid = socket_peer_uid(fd);
    if (uid < 0 || !monitor_peer_allowed(static_cast<unsigned>(uid))) {
      refuse(fd, kNotYours);
      continue;
    }
    add_peer(fd);
  }
}

void MonitorServer::read_peer(Peer& p) {
  char buf[kReadChunk];
  for (int i = 0; i < kReadsPerService && !p.dead; ++i) {
    ssize_t n = ::recv(p.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      p.dead = true;  // detached, killed or broken
      break;
    }
    p.in.feed(std::string_view(buf, static_cast<size_t>(n)));
    while (auto f = p.in.next()) {
      std::optional<ConsoleKey> key;
      if (f->type == frame::kKey) key = decode_key(f->body);
      if (!key) {
        p.dead = true;  // a monitor speaks only in keys
        break;
      }
      // The shell runs on the call's own terminal: a monitor cannot ask for it.
      if (key->alt && key->text[1] == static_cast<char>(scan::kAltJ)) continue;
      if (keys_.size() < kMaxKeys) keys_.push_back(std::move(*key));
    }
    if (p.in.failed()) p.dead = true;
  }
}

void MonitorServer::flush(Peer& p) {
  while (!p.dead) {
    while (p.sent < p.out.size()) {
      ssize_t n = send_now(p.fd, p.out.data() + p.sent, p.out.size() - p.sent);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // A monitor that reads slowly but steadily never empties its queue:
        // what it has taken goes, so the queue holds only what it has not.
        if (p.sent >= kReadChunk * 16) {
          p.out.erase(0, p.sent);
          p.sent = 0;
        }
        watch(p, true);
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
  watch(p, false);
}

void MonitorServer::watch(Peer& p, bool want_write) {
  if (p.writing == want_write) return;
  epoll_event ev{};
  ev.events = EPOLLIN | (want_write ? EPOLLOUT : 0u);
  ev.data.fd = p.fd;
  epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, p.fd, &ev);
  p.writing = want_write;
}

void MonitorServer::drop_dead() {
  auto gone = [](const std::unique_ptr<Peer>& p) {
    if (!p->dead) return false;
    ::close(p->fd);  // also leaves the epoll set
    return true;
  };
  peers_.erase(std::remove_if(peers_.begin(), peers_.end(), gone), peers_.end());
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
