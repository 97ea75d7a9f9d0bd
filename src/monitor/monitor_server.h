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
// stays behind for kStaleLimitMs is dropped, as is one that has read
// nothing for kStaleLimitMs while output waits for it (it would keep its
// place among the kMaxPeers for ever). Keys come the other way with
// back-pressure: while kMaxKeys keys wait for the door, no monitor is read,
// so a flooding monitor fills its own socket and the call sleeps.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/monitor_frames.h"
#include "monitor/monitor_connect.h"
#include "monitor/run_dir.h"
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
  /// not a directory, another user's, or writable by group or others; it is
  /// then used through the descriptor it was checked by. A
  /// socket of this user that nobody answers on is replaced, and dead
  /// "node-pid" sockets of this user are removed; a live socket is kBusy,
  /// anything else under the name kTaken. On kFailed, `err` says what stood
  /// in the way.
  Outcome listen(const std::string& run_dir, const std::string& name, std::string* err);

  /// What the listing shows; asked for at every attach.
  void set_info(std::function<MonitorInfo()> info) { info_ = std::move(info); }
  /// Takes over a connected descriptor whose peer has been checked. It is
  /// sent the call's info first whatever follows, so that a listing is
  /// answered even when kMaxPeers monitors are attached (the connection is
  /// then refused after the info).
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
  /// Lines for standard error at the call's end ("zarnkrow: ...\n"): the
  /// monitors let go for not reading.
  const std::vector<std::string>& notes() const { return notes_; }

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
    // The peer reading: since when it has read nothing while output waited
    // (-1: not looked at yet), and the bytes it had not read at the last look.
    int64_t quiet_since = -1;
    int unread = 0;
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
  /// Marks dead the peers that are stale or have stopped reading too long.
  void drop_idle(int64_t now_ms);
  Peer* find(int fd);

  UniqueFd epoll_;
  UniqueFd listen_fd_;
  int extra_fd_ = -1;
  RunDir dir_;
  std::string path_;  // the socket's path through the run directory's descriptor
  std::string name_;  // the socket's name in the run directory
  std::vector<std::unique_ptr<Peer>> peers_;
  std::deque<ConsoleKey> keys_;
  std::function<MonitorInfo()> info_;
  MonitorScreens last_;
  bool have_screens_ = false;
  bool away_ = false;
  std::vector<std::string> notes_;
};

}  // namespace zarn
