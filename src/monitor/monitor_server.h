#pragma once
// The call's side of the sysop monitor: a Unix socket in the run directory,
// the monitors attached to it, their keys and their screens. One epoll
// descriptor holds the listening socket, every monitor and the terminal
// console's descriptor, so the door's one wait (Console::wait_fd) wakes for
// all of them and the wait seam stays as it is.
//
// The call never blocks on a monitor: writes are non-blocking into a
// bounded queue per monitor; a monitor whose queue is full misses the
// updates and gets the whole screen once it has caught up, and one that
// stays behind for kStaleLimitMs is dropped.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/monitor_frames.h"

namespace zarn {

/// The call's monitor socket and its attached monitors.
class MonitorServer {
 public:
  static constexpr size_t kQueueLimit = 64 * 1024;
  static constexpr int64_t kStaleLimitMs = 30000;
  static constexpr size_t kMaxPeers = 16;
  static constexpr size_t kMaxKeys = 256;

  /// How listen() went.
  enum class Outcome { kServing, kBusy, kFailed };

  /// A server with no socket yet: monitors come through add_peer (tests).
  MonitorServer();
  ~MonitorServer();
  MonitorServer(const MonitorServer&) = delete;
  MonitorServer& operator=(const MonitorServer&) = delete;

  /// Serves on `run_dir`/`name` (the directory made 0700 when missing, the
  /// socket 0600). A stale socket of a call that has gone is replaced; a
  /// live one, or a path that is not a socket, is left alone (kBusy). On
  /// kFailed, `why` says what stood in the way.
  Outcome listen(const std::string& run_dir, const std::string& name, std::string& why);

  /// What the listing shows; asked for at every attach.
  void set_info(std::function<MonitorInfo()> info) { info_ = std::move(info); }
  /// Takes over a connected descriptor whose peer has been checked.
  void add_peer(int fd);
  /// The terminal console's key descriptor (-1 none), woken for as well.
  void set_extra_wait_fd(int fd);
  /// Readable when a monitor attaches, sends a key, or can take more.
  int wait_fd() const { return epoll_fd_; }

  /// Accepts, reads keys, writes queues and drops dead monitors; one
  /// epoll_wait when nothing happens.
  void service(int64_t now_ms);
  /// Sends what changed on the two screens to every monitor.
  void publish(const Screen& door, const Screen& caller, int64_t now_ms);
  /// Keys from the monitors, oldest first.
  std::deque<ConsoleKey>& keys() { return keys_; }
  size_t peer_count() const { return peers_.size(); }

 private:
  struct Peer {
    int fd = -1;
    std::string out;
    size_t sent = 0;  // bytes of `out` already written
    bool stale = false;
    int64_t stale_since = 0;
    bool writing = false;  // EPOLLOUT is asked for
    bool dead = false;
    FrameReader in;
  };

  /// Closes the socket and removes it (the destructor's part).
  void close_socket();
  void accept_all();
  void read_peer(Peer& p);
  void flush(Peer& p);
  void watch(Peer& p, bool want_write);
  void drop_dead();
  Peer* find(int fd);

  int epoll_fd_ = -1;
  int listen_fd_ = -1;
  int extra_fd_ = -1;
  std::string path_;
  std::string name_;  // the socket's name in the run directory
  std::vector<std::unique_ptr<Peer>> peers_;
  std::deque<ConsoleKey> keys_;
  std::function<MonitorInfo()> info_;
  MonitorScreens last_;
  bool have_screens_ = false;
};

/// True when a process of `uid` may attach to (or be trusted by) a process
/// of this one's effective user: the same user, or root.
bool monitor_peer_allowed(unsigned uid);
/// The user id of a connected Unix socket's peer, or -1.
long socket_peer_uid(int fd);
/// The run directory: ZARN_RUN_DIR, else "run".
std::string monitor_run_dir();

}  // namespace zarn
