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
// stays behind for kStaleLimitMs is dropped. Keys come the other way with
// back-pressure: while kMaxKeys keys wait for the door, no monitor is read,
// so a flooding monitor fills its own socket and the call sleeps.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/monitor_frames.h"
#include "platform/unique_fd.h"

namespace zarn {

/// The call's monitor socket and its attached monitors.
class MonitorServer {
 public:
  static constexpr size_t kQueueLimit = 64 * 1024;
  static constexpr int64_t kStaleLimitMs = 30000;
  static constexpr size_t kMaxPeers = 16;
  static constexpr size_t kMaxKeys = 256;

  /// How listen() went.
  enum class Outcome {
    kServing,
    kBusy,   ///< a live call serves the name
    kTaken,  ///< something that is not a stale socket of this user holds the name
    kFailed,
  };

  /// A server with no socket yet: monitors come through add_peer (tests).
  MonitorServer();
  ~MonitorServer();
  MonitorServer(const MonitorServer&) = delete;
  MonitorServer& operator=(const MonitorServer&) = delete;

  /// Serves on `run_dir`/`name`, the socket 0600. The run directory is made
  /// 0700 when missing, and refused (kFailed) when it is a symbolic link,
  /// not a directory, another user's, or writable by group or others. A
  /// socket of this user that nobody answers on is replaced, and dead
  /// "node-pid" sockets of this user are removed; a live socket is kBusy,
  /// anything else under the name kTaken. On kFailed, `err` says what stood
  /// in the way.
  Outcome listen(const std::string& run_dir, const std::string& name, std::string* err);

  /// What the listing shows; asked for at every attach.
  void set_info(std::function<MonitorInfo()> info) { info_ = std::move(info); }
  /// Takes over a connected descriptor whose peer has been checked.
  void add_peer(UniqueFd fd);
  /// The terminal console's key descriptor (-1 none), woken for as well.
  void set_extra_wait_fd(int fd);
  /// Readable when a monitor attaches, sends a key, or can take more.
  int wait_fd() const { return epoll_.get(); }

  /// Accepts, reads keys, writes queues and drops dead monitors; one
  /// epoll_wait when nothing happens.
  void service(int64_t now_ms);
  /// Sends what changed on the two screens to every monitor.
  void publish(const Screen& door, const Screen& caller, int64_t now_ms);
  /// The sysop has left the call's console for the shell (or is back). On
  /// leaving, every monitor is sent the call's info afresh (it says "shell")
  /// after the last screen; the first screen after the shell ends that. Keys
  /// sent meanwhile are dropped: the door takes none until the shell ends.
  void set_away(bool away);
  /// Keys from the monitors, oldest first.
  std::deque<ConsoleKey>& keys() { return keys_; }
  size_t peer_count() const { return peers_.size(); }

 private:
  struct Peer {
    UniqueFd fd;
    std::string out;
    size_t sent = 0;  // bytes of `out` already written
    bool stale = false;
    int64_t stale_since = 0;
    bool writing = false;  // EPOLLOUT is asked for
    bool reading = true;   // EPOLLIN is asked for
    bool dead = false;
    FrameReader in;
  };

  /// Closes the socket and removes it (the destructor's part).
  void close_socket();
  void accept_all();
  MonitorInfo info() const;
  void read_peer(Peer& p);
  /// Moves the whole key frames `p` has sent into the queue while it has room.
  void take_frames(Peer& p);
  void flush(Peer& p);
  void watch(Peer& p, bool want_read, bool want_write);
  void drop_dead();
  Peer* find(int fd);

  UniqueFd epoll_;
  UniqueFd listen_fd_;
  int extra_fd_ = -1;
  std::string path_;
  std::string name_;  // the socket's name in the run directory
  std::vector<std::unique_ptr<Peer>> peers_;
  std::deque<ConsoleKey> keys_;
  std::function<MonitorInfo()> info_;
  MonitorScreens last_;
  bool have_screens_ = false;
  bool away_ = false;
};

/// True when a process of `uid` may attach to (or be trusted by) a process
/// of this one's effective user: the same user, or root.
bool monitor_peer_allowed(unsigned uid);
/// The user id of a connected Unix socket's peer, or -1.
long socket_peer_uid(int fd);
/// The run directory: ZARN_RUN_DIR, else "run".
std::string monitor_run_dir();

/// The run directory as a call may serve in it: made (0700) when missing;
/// false with the reason ("run: is a symbolic link") when it is a symbolic
/// link, not a directory, owned by another user, or writable by group or
/// others, as another user could then plant or remove the call's socket.
bool check_run_dir(const std::string& dir, std::string* err);

/// How a connect to a monitor socket went.
enum class SocketAnswer {
  kAnswers,   ///< a call accepted, or its backlog is full (it is alive)
  kNobody,    ///< the socket is there and nobody listens on it
  kGone,      ///< no such socket
  kDenied,    ///< no right to connect
  kTimedOut,  ///< the call's backlog stayed full for the whole bound
};
/// Connects without ever blocking for longer than `bound_ms` (0: one try);
/// on kAnswers with a connection made, `fd` holds it (a full backlog at
/// bound 0 is kAnswers with no descriptor).
SocketAnswer connect_monitor_socket(const std::string& path, int bound_ms, UniqueFd* fd);

}  // namespace zarn
