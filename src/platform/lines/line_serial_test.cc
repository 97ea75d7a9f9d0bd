/*
 * Checks what SerialLine does to a terminal and what it gives back. The fixture leaves known modes
 * on the device and keeps a snapshot; each fixture test then opens a second descriptor by path,
 * passes bytes through the master and reads the modes through the fixture's own slave. That slave
 * stays open after the line has closed, which is what lets the restored modes and the last output
 * be looked at. The final test needs no device and covers paths that give a lost line.
 */
#include "platform/lines/line_serial.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>

#include <string>

#include "testing/fd_pairs.h"
#include "testing/pty_child.h"

namespace zarn {
namespace {

using namespace testing;
using namespace std::string_literals;

// A pseudo-terminal stands in for the serial device: the door opens the
// slave by its path, the test plays the modem on the master. It has no
// modem-control lines, so these tests cover the fallback carrier (present
// until end of file or hang-up) and not the carrier-detect line itself.
class SerialLineTest : public LineFdTest {
 protected:
  void SetUp() override {
    LineFdTest::SetUp();
    char name[128] = {};
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    path_ = name;
    // The modes a BBS might have left: a speed, two stop bits, cooked input
    // and hang-up on close.
    termios t{};
    ASSERT_EQ(tcgetattr(slave_, &t), 0);
    cfsetspeed(&t, B2400);
    // CLOCAL and HUPCL are set because the line has to clear both; starting without them, a line
    // that forgot to would still pass.
    t.c_cflag |= CSTOPB | HUPCL | CLOCAL;
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &t), 0);
    // Read back instead of copied from t, since tcsetattr reports success even when the driver
    // took only some of the changes.
    ASSERT_EQ(tcgetattr(slave_, &found_), 0);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    LineFdTest::TearDown();
  }
  termios modes() {
    termios t{};
    // Modes belong to the terminal and not to a descriptor, so the slave shows what the line set
    // through its own.
    EXPECT_EQ(tcgetattr(slave_, &t), 0);
    return t;
  }
  int master_ = -1, slave_ = -1;
  std::string path_;
  termios found_{};
};

TEST_F(SerialLineTest, OpensRawEightBitsAndLeavesTheSpeedAndStopBits) {
  SerialLine line(path_, 0);
  ASSERT_TRUE(line.is_open());
  EXPECT_EQ(line.comm_type(), kCommDirect);
  EXPECT_FALSE(line.comm_carrier_lost()) << "without modem lines the carrier lasts";
  termios t = modes();
  EXPECT_EQ(cfgetospeed(&t), cfgetospeed(&found_));
  EXPECT_EQ(cfgetispeed(&t), cfgetispeed(&found_));
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t{CS8});
  EXPECT_FALSE(t.c_cflag & PARENB);
  EXPECT_FALSE(t.c_cflag & CLOCAL) << "carrier detect must count";
  EXPECT_FALSE(t.c_cflag & HUPCL) << "closing must not drop DTR";
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
  EXPECT_FALSE(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON));
  EXPECT_FALSE(t.c_oflag & OPOST);
}

TEST_F(SerialLineTest, FlowControlByRequest) {
  struct Case {
    int flow;
    bool rts_cts;
    bool xon_xoff;
  };
  // 1 or anything from 3 up turns on XON/XOFF, and anything from 2 up turns on RTS/CTS, so 7 gives
  // both just as 3 does.
  for (Case c :
       {Case{0, false, false}, Case{1, false, true}, Case{2, true, false}, Case{3, true, true}, Case{7, true, true}}) {
    SCOPED_TRACE(c.flow);
    SerialLine line(path_, c.flow);
    termios t = modes();
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.rts_cts);
    EXPECT_EQ((t.c_iflag & IXON) != 0, c.xon_xoff);
    // Closing puts the fixture's modes back, so the next round does not start from this round's
    // flow control.
    line.comm_close();
  }
}

TEST_F(SerialLineTest, EveryByteValuePassesBothWays) {
  // Flow 2 and not 1 or 3: with XON/XOFF on, the terminal would keep bytes 0x11 and 0x13 for
  // itself and the set would come out short.
  SerialLine line(path_, 2);
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  ASSERT_TRUE(write_all(master_, all));
  EXPECT_TRUE(same_bytes(line_read_n(line, all.size()), all));
  line.comm_send_string(all);
  line.flush();
  EXPECT_TRUE(same_bytes(read_n(master_, all.size()), all));
  EXPECT_FALSE(line.comm_carrier_lost());
}

TEST_F(SerialLineTest, LongOutputComesOutWhole) {
  SerialLine line(path_, 0);
  const std::string out = pattern(300000, 6);
  // The output is far more than a pseudo-terminal buffers, so something must drain the master
  // while the parent is still writing; in one process the flush would stall.
  pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    // _exit ends the child without running the test framework's cleanup or flushing inherited
    // buffers; its status carries the comparison back.
    _exit(read_n(master_, out.size()) == out ? 0 : 1);
  }
  line.comm_send_string(out);
  line.flush();
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(SerialLineTest, CloseRestoresEveryModeHangUpOnCloseIncluded) {
  // Without this the comparison at the end would prove nothing about hang-up on close.
  ASSERT_TRUE(found_.c_cflag & HUPCL);
  {
    SerialLine line(path_, 2);
    line.comm_send_string("bye");
    line.comm_close();
  }
  // Close flushes the queued text and discards device output only on a lost line, so the farewell
  // is still there to read.
  EXPECT_EQ(read_n(master_, 3), "bye");
  EXPECT_TRUE(same_modes(modes(), found_));
}

TEST_F(SerialLineTest, CarrierLostWhenTheFarSideHangsUp) {
  SerialLine line(path_, 0);
  EXPECT_FALSE(line.comm_carrier_lost());
  EXPECT_GE(line.wait_fd(), 0);
  close(master_);
  // Stops TearDown from closing the same number again.
  master_ = -1;
  EXPECT_TRUE(line.comm_carrier_lost());
  EXPECT_EQ(line.wait_fd(), -1);
  line.comm_send_string(pattern(100000));  // dropped, no wait
  line.flush();
  line.comm_close();
}

TEST_F(SerialLineTest, PurgeDropsWhatArrived) {
  SerialLine line(path_, 0);
  ASSERT_TRUE(write_all(master_, "abc"));
  // Waits without reading, so "abc" is still in the device's own queue and the purge has to reach
  // it there.
  ASSERT_TRUE(wait_readable(line.wait_fd()));
  line.comm_purge_input();
  EXPECT_FALSE(line.comm_data_waiting());
  ASSERT_TRUE(write_all(master_, "d"));
  EXPECT_EQ(line_read_n(line, 1), "d");
}

TEST_F(SerialLineTest, DtrDropWithoutModemLinesEndsTheCall) {
  // A pseudo-terminal has no DTR to drop; the hang-up is the door's all the same.
  SerialLine line(path_, 0);
  line.comm_set_dtr(true);
  EXPECT_FALSE(line.comm_carrier_lost());
  // The modem request fails on this device, and on a drop that failure alone marks the line lost;
  // when raising, the same failure is ignored.
  line.comm_set_dtr(false);
  EXPECT_TRUE(line.comm_carrier_lost());
}

TEST(SerialLineOpen, WhatIsNotATerminalIsALostLine) {
  // Two ways to the same end: the first path fails to open, while /dev/null opens, turns out to
  // have no terminal modes and is let go of again.
  for (const char* path : {"/nonexistent/ttyS9", "/dev/null"}) {
    SCOPED_TRACE(path);
    SerialLine line(path, 2);
    EXPECT_FALSE(line.is_open());
    EXPECT_EQ(line.comm_type(), kCommDirect);
    EXPECT_TRUE(line.comm_carrier_lost());
    EXPECT_FALSE(line.comm_data_waiting());
    EXPECT_EQ(line.wait_fd(), -1);
    // With no descriptor behind the line, these calls must still return quietly, as a door may go
    // on using it before it notices the loss.
    line.comm_send_string("x");
    line.comm_set_dtr(false);
    line.comm_purge_input();
    line.comm_close();
  }
}

}  // namespace
}  // namespace zarn
