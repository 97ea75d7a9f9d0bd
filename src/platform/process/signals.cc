#include "platform/process/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>
#include <new>

#include "platform/lines/tty_modes.h"

namespace zarn {
namespace {

std::atomic<bool> g_hangup{false};
std::atomic<bool> g_fatal_entered{false};
std::atomic<void (*)()> g_fatal_hook{nullptr};
std::atomic<int> g_restore_fd[kFatalFlagSlots] = {-1, -1};
std::atomic<int> g_restore_flags[kFatalFlagSlots] = {0, 0};
std::atomic<const char*> g_unlink_path{nullptr};

static_assert(std::atomic<bool>::is_always_lock_free, "the handlers need lock-free flags");

void on_hangup(int) { g_hangup.store(true); }

void on_fatal(int sig) {
  // Only the first fatal signal runs the hook: a fault inside the hook must
  // not loop back into it.
  if (!g_fatal_entered.exchange(true)) {
    if (auto hook = g_fatal_hook.load()) hook();
    restore_tty_modes_on_fatal();
    for (int i = 0; i < kFatalFlagSlots; ++i) {
      int fd = g_restore_fd[i].load();
      if (fd >= 0) fcntl(fd, F_SETFL, g_restore_flags[i].load());
    }
    if (const char* path = g_unlink_path.load()) unlink(path);
  }
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

void install(int sig, void (*handler)(int), int flags = 0) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a hang-up must wake the door out of its wait so the next
  // carrier test runs at once.
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

// A stack overflow's SIGSEGV finds no stack left to run a handler on: the
// fatal handlers run on a stack of their own.
void install_alternate_stack() {
  static bool done = false;
  if (done) return;
  constexpr size_t kSize = 64 * 1024;
  static char* stack = new (std::nothrow) char[kSize];
  if (stack == nullptr) return;
  stack_t ss = {};
  ss.ss_sp = stack;
  ss.ss_size = kSize;
  ss.ss_flags = 0;
  done = sigaltstack(&ss, nullptr) == 0;
}

}  // namespace

void install_signal_handlers() {
  install(SIGHUP, on_hangup);
  install(SIGTERM, on_hangup);
  install(SIGPIPE, SIG_IGN);
  install_alternate_stack();
  // Every signal whose default action ends the process, so none of them
  // leaves the sysop's terminal raw or the BBS's descriptors non-blocking.
  for (int sig : {SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGALRM,
                  SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS})
    install(sig, on_fatal, SA_ONSTACK);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install(sig, on_fatal, SA_ONSTACK);
}

bool hangup_signalled() { return g_hangup.load(); }

void set_fatal_signal_hook(void (*hook)()) { g_fatal_hook.store(hook); }

void set_fatal_unlink(const char* path) { g_unlink_path.store(path); }

void set_fatal_flags_restore(int slot, int fd, int flags) {
  if (slot < 0 || slot >= kFatalFlagSlots) return;
  g_restore_fd[slot].store(-1);
  g_restore_flags[slot].store(flags);
  g_restore_fd[slot].store(fd);
}

}  // namespace zarn
