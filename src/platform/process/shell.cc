// The sysop's shell runs as a child on the controlling terminal, in a
// process group of its own that owns the terminal while it runs: Ctrl-C and
// Ctrl-Z typed there reach the shell and its commands, never the door.
#include "platform/process/shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/signals.h"
#include "platform/unique_fd.h"

namespace zarn {
namespace {

constexpr char kFallbackShell[] = "/bin/sh";

// The door's own variables that say how this call meets its caller (the
// BBS's door entry sets them for the door alone): a door started from the
// shell, for a game at the console, must not take the caller's line or run
// without a console. ZARN_RUN_DIR stays: it names where this BBS's calls
// serve their monitors, which `zarnkrow --monitor` in the shell looks in.
constexpr std::string_view kCallVariables[] = {"DOOR_LINE", "DOOR_CONSOLE", "DOOR_CHARSET"};

// The door's environment without the call's own variables, built before
// the fork (the child may only make async-signal-safe calls).
class ShellEnvironment {
 public:
  ShellEnvironment() {
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      const std::string_view entry(*e);
      const std::string_view name = entry.substr(0, entry.find('='));
      bool call_only = false;
      for (std::string_view v : kCallVariables) call_only = call_only || name == v;
      if (!call_only) pointers_.push_back(*e);
    }
    pointers_.push_back(nullptr);
  }
  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<char*> pointers_;
};

// Gives the terminal's foreground to `group`; SIGTTOU is held back because
// a process outside the foreground may otherwise be stopped for asking.
void give_terminal(int tty, pid_t group) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetpgrp(tty, group);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void close_inherited_descriptors() {
  if (close_range(3, ~0U, 0) == 0) return;
  rlimit lim{};
  long last =
      getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY ? static_cast<long>(lim.rlim_cur) : 65536;
  for (long fd = 3; fd < last && fd < 65536; ++fd) ::close(static_cast<int>(fd));
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_shell(int tty, bool own_group, const char* path, char* const argv[], char* const envp[],
                             char* const fallback_argv[]) {
  if (own_group) {
    setpgid(0, 0);
    give_terminal(tty, getpid());
  }
  // The door's handlers and ignored signals (SIGPIPE) are the door's own:
  // the shell starts with the defaults and nothing blocked.
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Standard input and output may be the caller's line: the shell gets the
  // terminal instead, and no other descriptor of the door.
  if (dup2(tty, 0) < 0 || dup2(tty, 1) < 0 || dup2(tty, 2) < 0) _exit(127);
  close_inherited_descriptors();
  execve(path, argv, envp);
  execve(kFallbackShell, fallback_argv, envp);
  _exit(127);
}

void on_child(int) {}  // only wakes ppoll

void run_command_interpreter(const ShellCompanion& companion) {
  UniqueFd tty_fd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!tty_fd) return;  // no terminal to run a shell on
  const int tty = tty_fd.get();
  // $SHELL is a path the sysop chose: it is run as it is, never through a
  // command string.
  const char* from_env = std::getenv("SHELL");
  std::string path = from_env != nullptr && *from_env != '\0' ? from_env : kFallbackShell;
  std::string name = path.substr(path.rfind('/') + 1);
  std::string fallback_name = "sh";
  char* argv[] = {name.data(), nullptr};
  char* fallback_argv[] = {fallback_name.data(), nullptr};

  // SIGCHLD (the shell stopped or ended) and the hang-up signals are held
  // back while the door checks, and let in while it sleeps; the child starts
  // with nothing blocked.
  struct sigaction child_action = {}, old_child = {};
  child_action.sa_handler = on_child;
  sigemptyset(&child_action.sa_mask);
  sigaction(SIGCHLD, &child_action, &old_child);
  sigset_t held, original, outside;
  sigemptyset(&held);
  sigaddset(&held, SIGCHLD);
  sigaddset(&held, SIGHUP);
  sigaddset(&held, SIGTERM);
  sigprocmask(SIG_BLOCK, &held, &original);
  outside = original;
  sigdelset(&outside, SIGCHLD);
  sigdelset(&outside, SIGHUP);
  sigdelset(&outside, SIGTERM);
  auto restore_signals = [&] {
    sigprocmask(SIG_SETMASK, &original, nullptr);
    sigaction(SIGCHLD, &old_child, nullptr);
  };

  const ShellEnvironment environment;
  pid_t door_group = getpgrp();
  bool foreground = tcgetpgrp(tty) == door_group;
  pid_t pid = fork();
  if (pid < 0) {
    restore_signals();
    return;
  }
  if (pid == 0) exec_shell(tty, foreground, path.c_str(), argv, environment.get(), fallback_argv);
  if (foreground) {
    setpgid(pid, pid);  // also here, so neither side races the other
    give_terminal(tty, pid);
  }
  bool hung_up = false;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG | WUNTRACED);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    if (r == pid && WIFSTOPPED(status)) {
      // Nobody else could start it again: the shell keeps the terminal.
      if (foreground) give_terminal(tty, pid);
      kill(-pid, SIGCONT);
      kill(pid, SIGCONT);
      continue;
    }
    if (r == pid) break;
    // The BBS's hang-up signal: the call must end within a second, so the
    // shell gets the hang-up a terminal gives, and the door sees the lost
    // carrier once it is back.
    if (hangup_signalled() && !hung_up) {
      hung_up = true;
      kill(foreground ? -pid : pid, SIGHUP);
      kill(foreground ? -pid : pid, SIGCONT);
    }
    // Sleeps until the shell stops or ends (SIGCHLD), a hang-up signal, or
    // the companion's descriptor; the signals are let in only inside ppoll,
    // so none comes between the checks above and the sleep.
    pollfd p{companion.wait_fd, POLLIN, 0};
    int n = ::ppoll(&p, companion.wait_fd >= 0 ? 1 : 0, nullptr, &outside);
    if (n > 0 && companion.serve) companion.serve();
  }
  if (foreground) give_terminal(tty, door_group);
  restore_signals();
}

}  // namespace

void run_sysop_shell(Console& console, const ShellCompanion& companion) {
  console.suspend();
  run_command_interpreter(companion);
  console.resume();
}

}  // namespace zarn
