#pragma once
// For tests only: the door's binary run as one call, the way a BBS runs it.
// The caller sits on one end of a socket pair that the child gets as its
// standard input and output; the sysop's console is a pseudo-terminal that
// is the child's controlling terminal. The test queues the caller's bytes
// and pumps: it writes them while it drains both the caller's side and the
// console, so the door never blocks on either, and it samples the child's
// peak memory. All waits have deadlines. The pseudo-terminal, the fork and
// the kill-and-wait are PtyProcess's.
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/text_ops.h"
#include "testing/pty_process.h"

extern char** environ;

namespace zarn::testing {

class DoorCall {
 public:
  /// What the caller's side keeps of the door's output for wait_caller.
  static constexpr size_t kCallerTail = 1 << 20;
  /// The console's output is kept whole up to this much.
  static constexpr size_t kConsoleKeep = 64u << 20;

  /// Starts `binary args...` in `dir` on a 25 x 80 console, with the
  /// environment less DOOR_CONSOLE and with `env` added; standard error
  /// goes to `stderr_path`.
  DoorCall(const std::string& binary, const std::vector<std::string>& args, const std::string& dir,
           const std::vector<std::pair<std::string, std::string>>& env, const std::string& stderr_path) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
    if (!pty_.open(25, 80)) {
      ::close(sv[0]);
      ::close(sv[1]);
      return;
    }

    // Everything the child needs is made before the fork.
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      std::string_view v(*e);
      bool replaced = v.starts_with("DOOR_CONSOLE=");
      for (const auto& [k, _] : env) replaced = replaced || v.starts_with(k + "=");
      if (!replaced) env_text.emplace_back(v);
    }
    for (const auto& [k, val] : env) env_text.push_back(k + "=" + val);
    std::vector<char*> envp;
    for (std::string& s : env_text) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_text{binary};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argv_text) argv.push_back(s.data());
    argv.push_back(nullptr);

    pty_.spawn([&](int slave) {
      dup2(sv[1], 0);
      dup2(sv[1], 1);
      int err = ::open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (err >= 0) dup2(err, 2);
      // The terminal stays open on descriptor 3, so it never reads as hung
      // up before the door has opened it as its console.
      if (slave != 3) {
        dup2(slave, 3);
        ::close(slave);
      }
      if (chdir(dir.c_str()) != 0) _exit(126);
      execve(binary.c_str(), argv.data(), envp.data());
      _exit(127);
    });
    ::close(sv[1]);
    caller_ = sv[0];
    fcntl(caller_, F_SETFL, O_NONBLOCK);
  }

  ~DoorCall() {
    // The door is stopped before its caller hangs up, so it never runs its
    // own end while the test tears down.
    pty_.kill_and_wait();
    if (caller_ >= 0) ::close(caller_);
  }
  DoorCall(const DoorCall&) = delete;
  DoorCall& operator=(const DoorCall&) = delete;

  bool started() const { return pty_.started() && caller_ >= 0; }
  /// The caller's end of the line and the console's master, so that a test
  /// running many calls can wait on all of them in one poll.
  int caller_fd() const { return caller_; }
  int console_fd() const { return master_eof_ ? -1 : pty_.master(); }

  /// Queues bytes the caller sends.
  void send(std::string_view bytes) { outgoing_.append(bytes); }
  /// Caller bytes queued and not yet taken by the connection.
  size_t queued() const { return outgoing_.size() - sent_pos_; }
  uint64_t caller_bytes_sent() const { return caller_sent_; }
  /// Caller bytes the connection holds that the door has not read yet.
  size_t unread() const {
    int n = 0;
    if (caller_ < 0 || ioctl(caller_, SIOCOUTQ, &n) != 0) return 0;
    return static_cast<size_t>(n);
  }

  /// Keys the sysop types on the console.
  void sysop_types(std::string_view bytes) {
    ssize_t ignored = ::write(pty_.master(), bytes.data(), bytes.size());
    (void)ignored;
  }

  /// The caller hangs up: the connection closes, unread bytes and all.
  void hang_up() {
    if (caller_ >= 0) ::close(caller_);
    caller_ = -1;
    outgoing_.clear();
    sent_pos_ = 0;
  }

  /// One round: waits up to timeout_ms for either side, then moves bytes.
  /// The round that sees the door's end also takes everything the door wrote
  /// before it: a check of the last screen never depends on which came first.
  void pump(int timeout_ms) {
    pollfd fds[2] = {{caller_, static_cast<short>(POLLIN | (queued() ? POLLOUT : 0)), 0},
                     {master_eof_ ? -1 : pty_.master(), POLLIN, 0}};
    poll(fds, 2, timeout_ms);
    read_caller();
    while (caller_ >= 0 && queued()) {
      size_t n = std::min<size_t>(queued(), 65536);
      ssize_t w = ::send(caller_, outgoing_.data() + sent_pos_, n, MSG_NOSIGNAL);
      if (w <= 0) break;
      sent_pos_ += static_cast<size_t>(w);
      caller_sent_ += static_cast<uint64_t>(w);
    }
    if (sent_pos_ > (1u << 20)) {
      outgoing_.erase(0, sent_pos_);
      sent_pos_ = 0;
    }
    read_console();
    sample_memory();
    if (!exited_ && pty_.poll_exit()) {
      exited_ = true;
      drain_after_exit();
    }
  }

  /// Pumps until the caller's side has received `needle` at or after the
  /// position `from` (a count of all bytes received); its position, or
  /// npos at the deadline.
  uint64_t wait_caller(std::string_view needle, uint64_t from, int timeout_ms) {
    auto deadline = now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      uint64_t tail_start = caller_total_ - caller_tail_.size();
      uint64_t start = std::max(from, tail_start);
      size_t at = caller_tail_.find(needle, static_cast<size_t>(start - tail_start));
      if (at != std::string::npos) return tail_start + at;
      if (now() >= deadline || exited_) return npos;
      pump(20);
    }
  }

  /// Pumps until the door has sent the caller nothing for quiet_ms (or the
  /// deadline passed); true when it went quiet.
  bool wait_quiet(int quiet_ms, int timeout_ms) {
    auto deadline = now() + std::chrono::milliseconds(timeout_ms);
    uint64_t seen = caller_total_;
    auto last = now();
    while (now() < deadline && !exited_) {
      pump(10);
      if (caller_total_ != seen) {
        seen = caller_total_;
        last = now();
      } else if (now() - last >= std::chrono::milliseconds(quiet_ms) && queued() == 0) {
        return true;
      }
    }
    return false;
  }

  /// Waits for the child's end: its exit status, 128 + the signal that
  /// ended it, or -1 at the deadline.
  int wait_exit(int timeout_ms) {
    auto deadline = now() + std::chrono::milliseconds(timeout_ms);
    sample_ms_ = 0;  // the way out is watched closely
    while (!exited_ && now() < deadline) pump(5);
    if (!exited_) return -1;
    return pty_.exit_code();
  }

  bool exited() const { return exited_; }
  uint64_t caller_received() const { return caller_total_; }
  /// The last bytes the caller received (up to kCallerTail).
  const std::string& caller_tail() const { return caller_tail_; }
  /// Everything the console's terminal received (up to kConsoleKeep).
  const std::string& console_output() const { return console_; }
  uint64_t console_received() const { return console_total_; }
  /// The door's peak resident memory in KiB: VmHWM, sampled every 50 ms
  /// while it runs. (The kernel's maximum for the child would count the
  /// pages it shared with the test before the exec.)
  long peak_kb() const { return peak_kb_; }

  static constexpr uint64_t npos = ~uint64_t{0};
  /// How long the console is read after the door's end, at most.
  static constexpr int kDrainLimitMs = 5000;

 private:
  static std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }

  /// Reads what the caller's side holds now.
  void read_caller() {
    char buf[65536];
    while (caller_ >= 0 && !caller_eof_) {
      ssize_t n = ::read(caller_, buf, sizeof buf);
      if (n > 0) {
        caller_got(std::string_view(buf, static_cast<size_t>(n)));
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) caller_eof_ = true;
      break;
    }
  }

  /// Reads what the console's terminal holds now.
  void read_console() {
    char buf[65536];
    while (!master_eof_) {
      ssize_t n = ::read(pty_.master(), buf, sizeof buf);
      if (n > 0) {
        console_total_ += static_cast<uint64_t>(n);
        if (console_.size() < kConsoleKeep) console_.append(buf, static_cast<size_t>(n));
        continue;
      }
      // EIO once every descriptor of the child's side is closed.
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) master_eof_ = true;
      break;
    }
  }

  /// The door has ended: a socket holds all it wrote, so one read to the
  /// end takes it; a pseudo-terminal passes the last writes on a moment
  /// later, so the console is read until its end (EIO), within a bound in
  /// case a process the door started still holds the terminal.
  void drain_after_exit() {
    read_caller();
    const auto deadline = now() + std::chrono::milliseconds(kDrainLimitMs);
    read_console();
    while (!master_eof_ && now() < deadline) {
      pollfd fd{pty_.master(), POLLIN, 0};
      poll(&fd, 1, 50);
      read_console();
    }
    read_caller();
  }

  void caller_got(std::string_view bytes) {
    caller_total_ += bytes.size();
    caller_tail_.append(bytes);
    if (caller_tail_.size() > 2 * kCallerTail) caller_tail_.erase(0, caller_tail_.size() - kCallerTail);
  }

  void sample_memory() {
    if (exited_ || pty_.pid() <= 0) return;
    auto t = now();
    if (t - last_sample_ < std::chrono::milliseconds(sample_ms_)) return;
    last_sample_ = t;
    std::ifstream status("/proc/" + std::to_string(pty_.pid()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmHWM:", 0) != 0) continue;
      const long kb = read_integer<long>(std::string_view(line).substr(6), {.blanks = true, .prefix = true}).value;
      peak_kb_ = std::max(peak_kb_, kb);
    }
  }

  PtyProcess pty_;
  int caller_ = -1;
  bool caller_eof_ = false;
  bool master_eof_ = false;
  bool exited_ = false;  // seen by a pump, which then drained what the door wrote
  std::string outgoing_;
  size_t sent_pos_ = 0;
  uint64_t caller_sent_ = 0;
  std::string caller_tail_;
  uint64_t caller_total_ = 0;
  std::string console_;
  uint64_t console_total_ = 0;
  long peak_kb_ = 0;
  int sample_ms_ = 50;
  std::chrono::steady_clock::time_point last_sample_{};
};

}  // namespace zarn::testing
