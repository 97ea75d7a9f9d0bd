#pragma once
// For tests only: a child process on a pseudo-terminal of its own, which is
// its controlling terminal. The one set-up DoorCall (the real door as one
// call) and PtyChild (a function run in a child) share: the terminal opened
// at a size, the fork, the new session, and the child killed and reaped if
// it outlives the test; the exit status read without waiting.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace zarn::testing {

class PtyProcess {
 public:
  PtyProcess() = default;
  ~PtyProcess() {
    kill_and_wait();
    close_slave();
    close_master();
  }
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  /// Opens a rows x cols terminal; false when it cannot. The child's side
  /// stays open (slave()) until spawn, for what the parent sets up before.
  bool open(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return false;
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    return true;
  }
  int slave() const { return slave_; }

  /// Forks. The child closes the master, starts a session with the terminal
  /// as its controlling terminal and runs `in_child(slave)`, which must
  /// _exit or exec (and, after the fork, only do what is safe there). The
  /// parent closes the child's side and makes the master non-blocking.
  bool spawn(const std::function<void(int slave)>& in_child) {
    if (master_ < 0 || slave_ < 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      ::close(master_);
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      in_child(slave_);
      _exit(127);
    }
    close_slave();
    fcntl(master_, F_SETFL, O_NONBLOCK);
    return pid_ > 0;
  }

  /// Ends a child still running (SIGKILL) and reaps it.
  void kill_and_wait() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
      exited_ = true;
    }
  }

  bool started() const { return pid_ > 0 && master_ >= 0; }
  pid_t pid() const { return pid_; }
  int master() const { return master_; }
  /// Closes the terminal's far end, as when a terminal window is closed.
  void close_master() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  /// True once the child has ended (looked at without waiting).
  bool poll_exit() {
    if (!exited_ && pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    return exited_;
  }
  bool exited() const { return exited_; }
  /// The child's exit status, or 128 + the signal that ended it.
  int exit_code() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_); }

 private:
  void close_slave() {
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
};

}  // namespace zarn::testing
