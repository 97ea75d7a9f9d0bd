#include "platform/process/shell.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/console/console_curses.h"
#include "platform/process/signals.h"
#include "testing/console_util.h"
#include "testing/pty_child.h"
#include "testing/scratch_dir.h"

namespace zarn {
namespace {

using testing::PtyChild;
using testing::report;

// Reports the console calls the shell runner makes.
class ReportingConsole : public NullConsole {
 public:
  explicit ReportingConsole(int rep) : rep_(rep) {}
  void suspend() override { report(rep_, "suspend"); }
  void resume() override { report(rep_, "resume"); }

 private:
  int rep_;
};

class ShellTest : public ::testing::Test {
 protected:
  // Writes an executable script to stand in for the sysop's shell.
  std::string write_shell(const std::string& body) {
    std::string path = dir_ + "/shell";
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0700);
    return path;
  }
  std::string out_path() const { return dir_ + "/out"; }
  std::string read_out() const {
    std::ifstream in(out_path());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  testing::ScratchDir scratch_;
  std::string dir_ = scratch_.dir().string();
};

TEST_F(ShellTest, ShellGetsTheTerminalNotTheLineAndOwnsItsInterrupts) {
  std::string shell = write_shell(
      "for fd in 0 1 2; do [ -t $fd ] && ttys=\"$ttys $fd\"; done\n"
      "{\n"
      "  echo terminal on$ttys\n"
      "  if [ -e /proc/$$/fd/5 ]; then echo fd 5 open; else echo fd 5 closed; fi\n"
      "  grep -E '^Sig(Ign|Blk)' /proc/self/status\n"  // inherited as the shell had them
      "  env | grep -E '^(DOOR_|ZARN_RUN_DIR|HOME=/sysop)' | sort\n"
      "} > \"$ZARN_SHELL_OUT\"\n"
      "kill -INT 0\n");  // Ctrl-C's signal, to the shell's process group
  std::string out = out_path();
  PtyChild child([&](int rep) {
    setenv("SHELL", shell.c_str(), 1);
    setenv("ZARN_SHELL_OUT", out.c_str(), 1);
    // The door entry's variables for this call stay with the door: a door
    // started in the shell would have taken the caller's line.
    setenv("DOOR_LINE", "stdio", 1);
    setenv("DOOR_CONSOLE", "none", 1);
    setenv("DOOR_CHARSET", "utf8", 1);
    setenv("ZARN_RUN_DIR", "/srv/bbs/run", 1);
    setenv("HOME", "/sysop", 1);
    // The caller's line on standard input and output, as a BBS hands it
    // over; a descriptor of the door's own; the door's signal setup.
    int line[2];
    if (pipe(line) != 0) return 1;
    dup2(line[0], 0);
    dup2(line[1], 1);
    dup2(line[1], 5);
    signal(SIGPIPE, SIG_IGN);
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, nullptr);
    ReportingConsole console(rep);
    run_sysop_shell(console);
    report(rep, "back");  // the shell's interrupt did not reach the door
    return 0;
  });
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.next_report(), "suspend");
  EXPECT_EQ(child.next_report(), "resume");
  EXPECT_EQ(child.next_report(), "back");
  EXPECT_EQ(child.wait_exit(), 0);
  EXPECT_EQ(read_out(),
            "terminal on 0 1 2\nfd 5 closed\n"
            "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n"
            "HOME=/sysop\nZARN_RUN_DIR=/srv/bbs/run\n");
}

// The BBS's SIGTERM while the sysop is in the shell: the shell is hung up,
// so the door gets back to end the call instead of waiting for the sysop.
TEST_F(ShellTest, AHangUpSignalEndsTheShell) {
  std::string shell = write_shell("kill -TERM $PPID\nsleep 60\n");
  PtyChild child([&](int rep) {
    install_signal_handlers();
    setenv("SHELL", shell.c_str(), 1);
    ReportingConsole console(rep);
    run_sysop_shell(console);
    report(rep, hangup_signalled() ? "back, hung up" : "back");
    return 0;
  });
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.next_report(), "suspend");
  EXPECT_EQ(child.next_report(5000), "resume");
  EXPECT_EQ(child.next_report(), "back, hung up");
  EXPECT_EQ(child.wait_exit(), 0);
}

// The call keeps serving its monitors while the shell runs: the shell here
// knocks on the companion's descriptor and waits for its answer, which a
// door blocked in waitpid would never give.
TEST_F(ShellTest, TheCompanionIsServedWhileTheShellRuns) {
  std::string fifo = dir_ + "/knock", answer = dir_ + "/answer";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string shell = write_shell(
      "printf knock > \"$ZARN_KNOCK\"\n"
      "i=0\n"
      "while [ ! -e \"$ZARN_ANSWER\" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n");
  PtyChild child([&](int rep) {
    setenv("SHELL", shell.c_str(), 1);
    setenv("ZARN_KNOCK", fifo.c_str(), 1);
    setenv("ZARN_ANSWER", answer.c_str(), 1);
    int knock = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (knock < 0) return 1;
    ShellCompanion companion{knock, [&] {
                               char buf[64];
                               ssize_t n = ::read(knock, buf, sizeof buf);
                               if (n <= 0) return;
                               report(rep, "served " + std::string(buf, static_cast<size_t>(n)));
                               ::close(::open(answer.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
                             }};
    ReportingConsole console(rep);
    run_sysop_shell(console, companion);
    report(rep, "back");
    return 0;
  });
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.next_report(), "suspend");
  EXPECT_EQ(child.next_report(), "served knock");
  EXPECT_EQ(child.next_report(), "resume");
  EXPECT_EQ(child.next_report(), "back");
  EXPECT_EQ(child.wait_exit(), 0);
}

TEST_F(ShellTest, InteractiveBinShWhenShellIsUnsetOrCannotRun) {
  for (const char* shell : {static_cast<const char*>(nullptr), "/nonexistent/shell"}) {
    SCOPED_TRACE(shell ? shell : "unset");
    ::unlink(out_path().c_str());
    PtyChild child([&](int rep) {
      if (shell) {
        setenv("SHELL", shell, 1);
      } else {
        unsetenv("SHELL");
      }
      ReportingConsole console(rep);
      run_sysop_shell(console);
      report(rep, "back");
      return 0;
    });
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.next_report(), "suspend");
    // Typed at the terminal, as the sysop would.
    child.type("echo typed at the shell > " + out_path() + "; exit\n");
    EXPECT_EQ(child.next_report(), "resume");
    EXPECT_EQ(child.next_report(), "back");
    EXPECT_EQ(child.wait_exit(), 0);
    EXPECT_EQ(read_out(), "typed at the shell\n");
  }
}

TEST_F(ShellTest, ConsoleHandsItsModesToTheShellAndRedrawsAfterwards) {
  std::string shell = write_shell("stty -a > \"$ZARN_SHELL_OUT\"\n");
  std::string out = out_path();
  PtyChild child([&](int rep) {
    setenv("SHELL", shell.c_str(), 1);
    setenv("ZARN_SHELL_OUT", out.c_str(), 1);
    auto console = open_console();
    Screen s;
    testing::put(s, 4, 1, "Type EXIT to return to door", 0x07);
    s.cursor_row = 5;
    console->show(s);
    report(rep, "shown");
    run_sysop_shell(*console);
    report(rep, "back");
    testing::report_keys_until_q(*console, rep);
    return 0;
  });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.next_report(), "shown");
  ASSERT_EQ(child.next_report(), "back");
  std::string modes = read_out();
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
  EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
  EXPECT_FALSE(testing::same_modes(child.modes(), child.initial_modes()));  // the console's again
  size_t first = child.wait_for_output("Type EXIT");
  ASSERT_NE(first, std::string::npos);
  size_t second = child.wait_for_output("Type EXIT", first + 1);  // above the shell
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(child.wait_for_output("Type EXIT", second + 1), std::string::npos);  // redrawn
  child.type(
      "\x1b"
      "c");
  EXPECT_EQ(child.next_report(), "A46");
  child.type("q");
  EXPECT_EQ(child.next_report(), "113");
  EXPECT_EQ(child.wait_exit(), 0);
}

}  // namespace
}  // namespace zarn
