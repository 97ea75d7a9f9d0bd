// A terminal handed over in its default line mode (a BBS that runs its doors
// on a pseudo-terminal): raw for the call, its modes given back exactly at
// every end.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>

#include <string>

#include "platform/lines/line_serial.h"
#include "platform/lines/line_stream.h"
#include "platform/process/signals.h"
#include "testing/fd_pairs.h"
#include "testing/pty_child.h"

namespace zarn {
namespace {

using namespace testing;
using namespace std::string_literals;

class TerminalLineTest : public LineFdTest {
 protected:
  void SetUp() override {
    LineFdTest::SetUp();
    // The kernel's defaults: icanon echo icrnl onlcr isig.
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &found_), 0);
    ASSERT_TRUE(found_.c_lflag & ICANON);
    ASSERT_TRUE(found_.c_lflag & ECHO);
    ASSERT_TRUE(found_.c_oflag & OPOST);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    LineFdTest::TearDown();
  }
  termios now(int fd) {
    termios t{};
    EXPECT_EQ(tcgetattr(fd, &t), 0);
    return t;
  }
  int master_ = -1, slave_ = -1;
  termios found_{};
};

TEST_F(TerminalLineTest, RawForTheCallThenGivenBackExactly) {
  struct Case {
    const char* why;
    bool bbs_made_it_raw;  // with no minimum count: a read without a byte answers 0
  };
  for (Case c : {Case{"in the kernel's default line mode", false}, Case{"left raw by the BBS", true}}) {
    SCOPED_TRACE(c.why);
    if (c.bbs_made_it_raw) {
      termios t = found_;
      cfmakeraw(&t);
      t.c_cc[VMIN] = 0;
      t.c_cc[VTIME] = 0;
      ASSERT_EQ(tcsetattr(slave_, TCSANOW, &t), 0);
      found_ = now(slave_);
    }
    StreamLine line(slave_, slave_, false);
    termios raw = now(slave_);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_cflag, found_.c_cflag);  // speed and framing kept
    EXPECT_EQ(cfgetospeed(&raw), cfgetospeed(&found_));
    EXPECT_FALSE(line.comm_data_waiting());
    EXPECT_FALSE(line.comm_carrier_lost());
    // Each key arrives at once and as typed: CR stays CR, Ctrl-C, Ctrl-Z,
    // Ctrl-Q and Ctrl-S are bytes.
    std::string keys = "a\r\x03\x1a\x11\x13\xff"s;
    ASSERT_TRUE(write_all(master_, keys));
    EXPECT_EQ(line_read_n(line, keys.size()), keys);
    // Nothing was echoed ahead of the door's own bytes, and a line end goes
    // out as CR LF, not CR CR LF.
    line.comm_send_string("x\r\n\xdb");
    line.flush();
    EXPECT_EQ(read_n(master_, 4), "x\r\n\xdb");
    EXPECT_FALSE(line.comm_carrier_lost());
    line.comm_close();
    EXPECT_TRUE(same_modes(now(slave_), found_));
  }
}

TEST_F(TerminalLineTest, CarrierLostWhenTheFarSideCloses) {
  StreamLine line(slave_, slave_, false);
  EXPECT_FALSE(line.comm_carrier_lost());
  close(master_);
  master_ = -1;
  EXPECT_TRUE(line.comm_carrier_lost());
  line.comm_send_string("x");
  line.flush();
  line.comm_close();  // a terminal with no far side has no modes to give back
}

TEST_F(TerminalLineTest, StdioOnOneTerminalIsTakenOnceAndGivenBackOnce) {
  int out = dup(slave_);
  {
    StreamLine line(slave_, out, false);
    EXPECT_EQ(now(out).c_lflag & ECHO, 0u);
    line.comm_close();
  }
  EXPECT_TRUE(same_modes(now(out), found_));
  close(out);
}

TEST_F(TerminalLineTest, AHangUpDropsTheLineAndGivesTheModesBack) {
  int bbs_copy = dup(slave_);  // the BBS keeps its own
  {
    StreamLine line(slave_, slave_, false);
    line.comm_send_string("Hanging Up...\r\n");
    line.comm_set_dtr(false);
    EXPECT_TRUE(line.comm_carrier_lost());
    EXPECT_TRUE(same_modes(now(bbs_copy), found_));
    EXPECT_EQ(read_n(master_, 15), "Hanging Up...\r\n");
    // The number stays taken, by /dev/null.
    EXPECT_FALSE(isatty(slave_));
  }
  EXPECT_TRUE(same_modes(now(bbs_copy), found_));
  close(bbs_copy);
}

TEST_F(TerminalLineTest, AFatalSignalGivesTheModesBack) {
  const std::string path = ttyname(slave_);
  for (bool serial : {false, true}) {
    int sig = serial ? SIGSEGV : SIGABRT;
    SCOPED_TRACE(serial ? "a serial line the door opened" : "a handed-over terminal");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      install_signal_handlers();
      // Never closed: the signal ends the door.
      if (serial) {
        new SerialLine(path, 2);
      } else {
        new StreamLine(slave_, slave_, false);
      }
      raise(sig);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
    EXPECT_TRUE(same_modes(now(slave_), found_));
  }
}

}  // namespace
}  // namespace zarn
