#include "platform/process/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/lines/line_stream.h"
#include "platform/process/waiter_poll.h"
#include "testing/fd_pairs.h"

namespace zarn {
namespace {

using namespace testing;

// The handlers and the hang-up flag belong to the whole process, so every
// case runs in a child of its own (a death test) and leaves this one alone.

void no_core_dumps() {
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

TEST(SignalsDeathTest, HangUpAndTerminateOnlySetTheFlag) {
  for (int sig : {SIGHUP, SIGTERM}) {
    EXPECT_EXIT(
        {
          install_signal_handlers();
          if (hangup_signalled()) _exit(2);
          raise(sig);
          _exit(hangup_signalled() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "")
        << strsignal(sig);
  }
}

TEST(SignalsDeathTest, ABrokenPipeDoesNotKill) {
  EXPECT_EXIT(
      {
        install_signal_handlers();
        int fds[2];
        if (pipe(fds) != 0) _exit(2);
        close(fds[0]);
        ssize_t n = write(fds[1], "x", 1);
        _exit(n < 0 && errno == EPIPE ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SignalsDeathTest, AHangUpWakesTheWaiter) {
  EXPECT_EXIT(
      {
        install_signal_handlers();
        alarm(30);  // watchdog: a waiter that slept on would die by SIGALRM
        pid_t parent = getpid();
        if (fork() == 0) {
          usleep(50000);
          kill(parent, SIGHUP);
          _exit(0);
        }
        PollWaiter().wait(600000, -1, -1);
        _exit(hangup_signalled() ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SignalsDeathTest, AfterAHangUpLinesReportTheCarrierLost) {
  EXPECT_EXIT(
      {
        install_signal_handlers();
        alarm(30);
        FdPair p;
        make_socketpair(p);
        StreamLine line(p.a, p.a, false);
        if (line.comm_carrier_lost()) _exit(2);
        raise(SIGHUP);
        if (!line.comm_carrier_lost()) _exit(3);
        line.comm_send_string(pattern(4 << 20));  // nobody reads: must not wait
        line.flush();
        _exit(read_now(p.b).empty() ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

std::string g_hook_file;

void count_hook() {
  int fd = open(g_hook_file.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (fd >= 0) {
    (void)!write(fd, "x", 1);
    close(fd);
  }
}

void count_hook_then_fault() {
  count_hook();
  raise(SIGSEGV);  // a fault while restoring the terminal
}

class FatalSignalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/zarn-hook-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    g_hook_file = name;
  }
  void TearDown() override { unlink(g_hook_file.c_str()); }
  std::string hook_calls() {
    std::string s;
    FILE* f = fopen(g_hook_file.c_str(), "r");
    if (!f) return s;
    for (int c; (c = fgetc(f)) != EOF;) s.push_back(static_cast<char>(c));
    fclose(f);
    truncate(g_hook_file.c_str(), 0);
    return s;
  }
};

// Every signal whose default action ends the process.
std::vector<int> fatal_signals() {
  std::vector<int> sigs = {SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,   SIGFPE,
                           SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGSTKFLT, SIGXCPU,  SIGXFSZ,
                           SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,    SIGRTMIN, SIGRTMAX};
  return sigs;
}

TEST_F(FatalSignalTest, HookRunsOnceThenTheSignalKills) {
  for (int sig : fatal_signals()) {
    SCOPED_TRACE(strsignal(sig));
    EXPECT_EXIT(
        {
          no_core_dumps();
          install_signal_handlers();
          set_fatal_signal_hook(count_hook);
          raise(sig);
          _exit(0);
        },
        ::testing::KilledBySignal(sig), "");
    EXPECT_EQ(hook_calls(), "x");
  }
}

// A call that never passes through SIGHUP or SIGTERM is not stopped by them:
// they stay a lost carrier, not a fatal signal.
TEST_F(FatalSignalTest, HangUpAndTerminateDoNotRunTheHook) {
  EXPECT_EXIT(
      {
        install_signal_handlers();
        set_fatal_signal_hook(count_hook);
        raise(SIGHUP);
        raise(SIGTERM);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(hook_calls(), "");
}

int g_depth_sink = 0;
volatile int g_depth_limit = 1 << 30;  // never reached: the stack runs out first

// A small stack, so the overflow comes soon (and under the sanitizers too).
void small_stack() {
  rlimit small{};
  small.rlim_cur = small.rlim_max = 1 << 20;
  setrlimit(RLIMIT_STACK, &small);
}

// Recurses until the stack runs out; the frame's array keeps the compiler
// from turning it into a loop.
int overflow(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth == g_depth_limit) return 0;
  int r = overflow(depth + 1) + frame[0];
  g_depth_sink = r;
  return r;
}

// The overflow's SIGSEGV has no stack to run on but the handlers' own.
TEST_F(FatalSignalTest, AStackOverflowRunsTheHook) {
  EXPECT_EXIT(
      {
        no_core_dumps();
        small_stack();
        // The sanitizers' runtime brings an alternate stack of its own; the
        // door must not depend on it.
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        install_signal_handlers();
        set_fatal_signal_hook(count_hook);
        overflow(0);
        _exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EQ(hook_calls(), "x");
}

TEST_F(FatalSignalTest, AFaultInsideTheHookDoesNotRunItAgain) {
  EXPECT_EXIT(
      {
        no_core_dumps();
        install_signal_handlers();
        set_fatal_signal_hook(count_hook_then_fault);
        raise(SIGABRT);
        _exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EQ(hook_calls(), "x");
}

// A door killed by a fatal signal gives the BBS its descriptors back as it
// handed them over, not left non-blocking.
TEST_F(FatalSignalTest, HandedOverDescriptorsGetTheirFlagsBack) {
  for (int sig : {SIGABRT, SIGBUS, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(strsignal(sig));
    FdPair p;
    make_socketpair(p);
    ASSERT_EQ(fd_flags(p.a) & O_NONBLOCK, 0);
    EXPECT_EXIT(
        {
          no_core_dumps();
          install_signal_handlers();
          StreamLine line(p.a, p.a, false);
          if ((fd_flags(p.a) & O_NONBLOCK) == 0) _exit(3);  // the line did not take it
          raise(sig);
          _exit(0);
        },
        ::testing::KilledBySignal(sig), "");
    EXPECT_EQ(fd_flags(p.a) & O_NONBLOCK, 0);
  }
}

TEST_F(FatalSignalTest, WithoutAHookTheSignalStillKills) {
  EXPECT_EXIT(
      {
        no_core_dumps();
        install_signal_handlers();
        raise(SIGINT);
        _exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
}  // namespace zarn
