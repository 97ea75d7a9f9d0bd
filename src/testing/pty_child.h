#pragma once
// For tests only: a child process with a pseudo-terminal of its own as its
// controlling terminal, standard input, output and error. The test types
// into the terminal, reads what the child draws, resizes or hangs it up,
// and reads the report lines the child writes to a pipe. All waits have
// generous deadlines; nothing here measures time. The pseudo-terminal, the
// fork and the kill-and-wait are PtyProcess's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "testing/pty_process.h"

namespace zarn::testing {

constexpr int kPtyTimeoutMs = 20'000;

/// Writes one line to the test from inside the child.
inline void report(int fd, const std::string& line) {
  std::string text = line + "\n";
  ssize_t ignored = ::write(fd, text.data(), text.size());
  (void)ignored;
}

class PtyChild {
 public:
  /// Runs `body(report_fd)` in a child on a new rows x cols terminal, with
  /// TERM=xterm-256color and a UTF-8 locale unless the body changes them;
  /// the body's result is the child's exit status.
  explicit PtyChild(const std::function<int(int)>& body, int rows = 25, int cols = 80) {
    int pipe_fds[2] = {-1, -1};
    if (!pty_.open(rows, cols)) return;
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
    tcgetattr(pty_.slave(), &initial_modes_);
    pty_.spawn([&](int slave) {
      ::close(pipe_fds[0]);
      for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
      if (slave > 2) ::close(slave);
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      unsetenv("DOOR_CONSOLE");
      _exit(body(pipe_fds[1]));
    });
    ::close(pipe_fds[1]);
    report_ = pipe_fds[0];
    fcntl(report_, F_SETFL, O_NONBLOCK);
  }

  ~PtyChild() {
    pty_.kill_and_wait();
    if (report_ >= 0) ::close(report_);
  }
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  bool started() const { return pty_.started(); }
  void type(std::string_view bytes) {
    ssize_t ignored = ::write(pty_.master(), bytes.data(), bytes.size());
    (void)ignored;
  }
  void resize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(pty_.master(), TIOCSWINSZ, &ws);  // the kernel sends the child SIGWINCH
  }
  /// Closes the terminal's far end, as when a terminal window is closed.
  void hang_up() { pty_.close_master(); }

  /// The next report line; nullopt when none came before the deadline.
  std::optional<std::string> next_report(int timeout_ms = kPtyTimeoutMs) {
    auto deadline = now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      size_t end = reports_.find('\n');
      if (end != std::string::npos) {
        std::string line = reports_.substr(0, end);
        reports_.erase(0, end + 1);
        return line;
      }
      if (report_eof_ || now() >= deadline) return std::nullopt;
      pump(50);
    }
  }
  /// Reads the terminal until its output from `from` on holds `needle`;
  /// the position, or npos at the deadline.
  size_t wait_for_output(std::string_view needle, size_t from = 0, int timeout_ms = kPtyTimeoutMs) {
    auto deadline = now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      size_t at = output_.find(needle, from);
      if (at != std::string::npos || now() >= deadline || (master_eof_ && report_eof_)) return at;
      pump(50);
    }
  }
  /// Waits for the child's end: its exit status, 128 + the signal that
  /// ended it, or -1 at the deadline.
  int wait_exit(int timeout_ms = kPtyTimeoutMs) {
    auto deadline = now() + std::chrono::milliseconds(timeout_ms);
    while (!pty_.exited() && now() < deadline) pump(50);
    if (!pty_.exited()) return -1;
    return pty_.exit_code();
  }
  const std::string& output() const { return output_; }
  /// The terminal's modes now (the master reads those of the child's side).
  termios modes() const {
    termios t{};
    tcgetattr(pty_.master(), &t);
    return t;
  }
  const termios& initial_modes() const { return initial_modes_; }

 private:
  static std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }

  void pump(int timeout_ms) {
    pollfd fds[2] = {{master_eof_ ? -1 : pty_.master(), POLLIN, 0}, {report_eof_ ? -1 : report_, POLLIN, 0}};
    poll(fds, 2, timeout_ms);
    char buf[4096];
    for (;;) {
      if (master_eof_ || pty_.master() < 0) break;
      ssize_t n = ::read(pty_.master(), buf, sizeof buf);
      if (n > 0) {
        output_.append(buf, static_cast<size_t>(n));
      } else {
        // EIO once every descriptor of the child's side is closed.
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) master_eof_ = true;
        break;
      }
    }
    for (;;) {
      if (report_eof_) break;
      ssize_t n = ::read(report_, buf, sizeof buf);
      if (n > 0) {
        reports_.append(buf, static_cast<size_t>(n));
      } else {
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) report_eof_ = true;
        break;
      }
    }
    pty_.poll_exit();
  }

  PtyProcess pty_;
  int report_ = -1;
  termios initial_modes_{};
  std::string output_;
  std::string reports_;
  bool master_eof_ = false;
  bool report_eof_ = false;
};

/// Whether two sets of terminal modes are the same for every flag, control
/// character and speed a program may change; a failure names each difference.
inline ::testing::AssertionResult same_modes(const termios& got, const termios& want) {
  std::ostringstream diff;
  diff << std::hex;
  auto field = [&](const char* name, unsigned long a, unsigned long b) {
    if (a != b) diff << " " << name << " " << a << " not " << b << ";";
  };
  field("c_iflag", got.c_iflag, want.c_iflag);
  field("c_oflag", got.c_oflag, want.c_oflag);
  field("c_cflag", got.c_cflag, want.c_cflag);
  field("c_lflag", got.c_lflag, want.c_lflag);
  for (int i = 0; i < NCCS; ++i) {
    if (got.c_cc[i] != want.c_cc[i]) {
      diff << " c_cc[" << std::dec << i << std::hex << "] " << +got.c_cc[i] << " not " << +want.c_cc[i] << ";";
    }
  }
  field("input speed", cfgetispeed(&got), cfgetispeed(&want));
  field("output speed", cfgetospeed(&got), cfgetospeed(&want));
  if (diff.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the modes differ (hex):" << diff.str();
}

}  // namespace zarn::testing
