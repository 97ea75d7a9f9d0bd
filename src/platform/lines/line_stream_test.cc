#include "platform/lines/line_stream.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>

#include <string>

#include "testing/fd_pairs.h"

namespace zarn {
namespace {

using namespace testing;
using namespace std::string_literals;

class StreamLineTest : public LineFdTest {
 protected:
  void SetUp() override {
    LineFdTest::SetUp();
    make_socketpair(sock_);
    ASSERT_GE(sock_.a, 0);
  }
  FdPair sock_;  // a: the door's socket, b: the BBS's end
};

TEST_F(StreamLineTest, BytesBothWaysInOrder) {
  StreamLine line(sock_.a, sock_.a, false);
  EXPECT_EQ(line.comm_type(), kCommHandedOver);
  std::string out = pattern(1000);
  line.comm_send_string(out.substr(0, 300));
  line.comm_send_string(out.substr(300));
  line.flush();
  EXPECT_TRUE(same_bytes(read_n(sock_.b, out.size()), out));

  std::string in = pattern(3000, 5);
  ASSERT_TRUE(write_all(sock_.b, in));
  EXPECT_TRUE(same_bytes(line_read_n(line, in.size()), in));
  EXPECT_FALSE(line.comm_data_waiting());
  EXPECT_FALSE(line.comm_carrier_lost());
}

TEST_F(StreamLineTest, OutputWaitsForFlushUnlessTheBufferFills) {
  LinkLimits small;
  small.tx_cap = 64;
  StreamLine line(sock_.a, sock_.a, false, small);
  line.comm_send_string("abc");
  EXPECT_EQ(read_now(sock_.b), "");
  line.flush();
  EXPECT_EQ(read_n(sock_.b, 3), "abc");

  std::string big = pattern(200);
  line.comm_send_string(big);
  std::string early = read_now(sock_.b);
  EXPECT_GE(early.size(), 64u);  // the full buffer went out on its own
  line.flush();
  EXPECT_TRUE(same_bytes(early + read_n(sock_.b, big.size() - early.size()), big));
}

TEST_F(StreamLineTest, PartialWritesThroughASmallSocketBufferKeepEveryByte) {
  int small = 4096;
  setsockopt(sock_.a, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(sock_.b, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  const std::string out = pattern(1 << 20, 3);
  pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    close(sock_.a);
    std::string got;
    char buf[100];  // small reads, so the door's writes come back partial
    while (got.size() < out.size() && wait_readable(sock_.b)) {
      ssize_t n = read(sock_.b, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    _exit(got == out ? 0 : 1);
  }
  {
    StreamLine line(sock_.a, sock_.a, false);
    for (size_t i = 0; i < out.size(); i += 5000) line.comm_send_string(out.substr(i, 5000));
    line.flush();
    EXPECT_FALSE(line.comm_carrier_lost());
    line.comm_close();
  }
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader saw other bytes";
}

TEST_F(StreamLineTest, CarrierLostWhenTheFarEndCloses) {
  StreamLine line(sock_.a, sock_.a, false);
  EXPECT_FALSE(line.comm_carrier_lost());
  EXPECT_EQ(line.wait_fd(), sock_.a);
  sock_.close_b();
  EXPECT_TRUE(line.comm_carrier_lost());
  EXPECT_EQ(line.wait_fd(), -1);  // a dead socket would wake every wait
  EXPECT_FALSE(line.comm_data_waiting());
}

TEST_F(StreamLineTest, BytesSentBeforeTheHangUpStayReadableAfterTheLoss) {
  LinkLimits limits;
  limits.rx_cap = 100;  // more is pending than the line buffers at once
  StreamLine line(sock_.a, sock_.a, false, limits);
  std::string last_words = pattern(5000, 9);
  ASSERT_TRUE(write_all(sock_.b, last_words));
  sock_.close_b();
  EXPECT_TRUE(line.comm_carrier_lost());
  std::string got;
  while (line.comm_data_waiting()) got.push_back(static_cast<char>(line.comm_read_byte()));
  EXPECT_TRUE(same_bytes(got, last_words));
  EXPECT_TRUE(line.comm_carrier_lost());
}

TEST_F(StreamLineTest, SendsAfterTheLossAreDroppedAtOnce) {
  StreamLine line(sock_.a, sock_.a, false);
  sock_.close_b();
  // Not even asked about the carrier first: the write itself finds the reset.
  line.comm_send_string(pattern(1 << 20));
  line.flush();
  EXPECT_TRUE(line.comm_carrier_lost());
  line.comm_send_string("more");
  line.flush();
  line.comm_close();
}

TEST_F(StreamLineTest, AFarEndThatNeverReadsEndsInALossNotAHang) {
  LinkLimits limits;
  limits.stall_ms = 200;
  StreamLine line(sock_.a, sock_.a, false, limits);
  line.comm_send_string(pattern(4 << 20));
  line.flush();
  EXPECT_TRUE(line.comm_carrier_lost());
  line.comm_send_string(pattern(1 << 20));  // dropped, no second stall
  line.flush();
}

TEST_F(StreamLineTest, WhileOutputWaitsTheCallersBytesAreTaken) {
  // The far end is stuck writing to us and reads only once its write is in:
  // a door that did not read while it waited would stall both sides.
  int small = 4096;
  setsockopt(sock_.a, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(sock_.a, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  setsockopt(sock_.b, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(sock_.b, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  // Less than the line buffers, more than the kernel holds.
  const std::string to_door = pattern(LinkLimits{}.rx_cap / 2, 1);
  const std::string to_far = pattern(200000, 2);
  pid_t far = fork();
  ASSERT_GE(far, 0);
  if (far == 0) {
    close(sock_.a);
    bool ok = write_all(sock_.b, to_door);
    ok = ok && read_n(sock_.b, to_far.size()) == to_far;
    _exit(ok ? 0 : 1);
  }
  StreamLine line(sock_.a, sock_.a, false);
  line.comm_send_string(to_far);
  line.flush();
  EXPECT_FALSE(line.comm_carrier_lost());
  EXPECT_TRUE(same_bytes(line_read_n(line, to_door.size()), to_door));
  line.comm_close();
  sock_.close_a();  // a stuck far end gets its end of file and stops
  int status = 0;
  ASSERT_EQ(waitpid(far, &status, 0), far);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(StreamLineTest, AFloodStaysWithinTheReceiveBound) {
  for (size_t cap : {size_t{1000}, LinkLimits{}.rx_cap}) {
    SCOPED_TRACE(cap);
    FdPair p;
    make_socketpair(p);
    LinkLimits limits;
    limits.rx_cap = cap;
    StreamLine line(p.a, p.a, false, limits);
    fcntl(p.b, F_SETFL, O_NONBLOCK);
    const std::string flood = pattern(600000, 4);
    size_t sent = 0, got = 0;
    bool in_order = true;
    while (got < flood.size()) {
      if (sent < flood.size()) {
        ssize_t n = write(p.b, flood.data() + sent, flood.size() - sent);
        if (n > 0) sent += static_cast<size_t>(n);
      }
      bool waiting = line.comm_data_waiting();
      ASSERT_LE(line.input_buffered(), cap);
      // Take a little at a time, so the line keeps meeting a full buffer.
      for (int i = 0; waiting && i < 700 && line.comm_data_waiting(); ++i) {
        in_order = in_order && static_cast<char>(line.comm_read_byte()) == flood[got];
        ++got;
      }
      if (!waiting && sent == flood.size() && !wait_readable(p.a)) break;
    }
    EXPECT_EQ(got, flood.size());
    EXPECT_TRUE(in_order);
    EXPECT_FALSE(line.comm_carrier_lost());
  }
}

TEST_F(StreamLineTest, DroppingDtrShutsTheConnectionDown) {
  StreamLine line(sock_.a, sock_.a, false);
  line.comm_send_string("bye");
  line.comm_set_dtr(false);
  EXPECT_TRUE(line.comm_carrier_lost());
  EXPECT_FALSE(fd_flags(sock_.a) & O_NONBLOCK);  // the BBS's socket, as found
  EXPECT_EQ(read_n(sock_.b, 10), "bye");         // then the end of the stream
  char c;
  EXPECT_EQ(read(sock_.b, &c, 1), 0);
  line.comm_set_dtr(true);  // a shut connection stays shut
  line.comm_send_string("ghost");
  line.flush();
  EXPECT_TRUE(line.comm_carrier_lost());
  EXPECT_EQ(line.wait_fd(), -1);
}

TEST_F(StreamLineTest, PurgeDropsBufferedAndPendingInput) {
  StreamLine line(sock_.a, sock_.a, false);
  ASSERT_TRUE(write_all(sock_.b, "abc"));
  ASSERT_TRUE(wait_readable(sock_.a));
  ASSERT_TRUE(line.comm_data_waiting());
  ASSERT_TRUE(write_all(sock_.b, "def"));  // still in the kernel
  line.comm_purge_input();
  EXPECT_FALSE(line.comm_data_waiting());
  ASSERT_TRUE(write_all(sock_.b, "g"));
  EXPECT_EQ(line_read_n(line, 1), "g");
}

TEST_F(StreamLineTest, TelnetFramingOnTheConnection) {
  StreamLine line(sock_.a, sock_.a, true);
  line.comm_send_string(
      "a\xff"
      "b\r\n");
  line.flush();
  EXPECT_EQ(read_n(sock_.b, 6),
            "a\xff\xff"
            "b\r\n");
  ASSERT_TRUE(write_all(sock_.b, "\xff\xfb\x01x\xff\xff\r\n\xff\xfa\x18\x00vt\xff\xf0y\r\x00"s));
  EXPECT_EQ(line_read_n(line, 5), "x\xff\ry\r");
  EXPECT_FALSE(line.comm_data_waiting());
}

TEST_F(StreamLineTest, TelnetPurgeKeepsTheDecoderInStep) {
  StreamLine line(sock_.a, sock_.a, true);
  ASSERT_TRUE(write_all(sock_.b, "\xff"));
  ASSERT_TRUE(wait_readable(sock_.a));
  line.comm_purge_input();
  ASSERT_TRUE(write_all(sock_.b, "\xfb\x01z"));  // the rest of IAC WILL ECHO
  EXPECT_EQ(line_read_n(line, 1), "z");
  EXPECT_FALSE(line.comm_data_waiting());
}

TEST_F(StreamLineTest, CloseGivesTheDescriptorBackAsFound) {
  int before = fd_flags(sock_.a);
  ASSERT_FALSE(before & O_NONBLOCK);
  {
    StreamLine line(sock_.a, sock_.a, false);
    EXPECT_TRUE(fd_flags(sock_.a) & O_NONBLOCK);
    line.comm_send_string("last");
    line.comm_close();
    EXPECT_EQ(fd_flags(sock_.a), before);
    EXPECT_EQ(read_n(sock_.b, 4), "last");  // flushed at close
  }
  EXPECT_EQ(fd_flags(sock_.a), before);  // still open and still as found
  fcntl(sock_.b, F_SETFL, fd_flags(sock_.b) | O_NONBLOCK);
  { StreamLine line(sock_.b, sock_.b, false); }
  EXPECT_TRUE(fd_flags(sock_.b) & O_NONBLOCK);
}

TEST_F(StreamLineTest, ADescriptorThatIsNotOpenIsALostLine) {
  int fd = dup(sock_.a);
  close(fd);
  StreamLine line(fd, fd, false);
  EXPECT_TRUE(line.comm_carrier_lost());
  EXPECT_FALSE(line.comm_data_waiting());
  line.comm_send_string("x");
  line.flush();
  line.comm_set_dtr(false);
}

// Standard input and output as two pipes: the stdio case with separate
// read and write descriptors.
class PipePairLineTest : public LineFdTest {
 protected:
  void SetUp() override {
    LineFdTest::SetUp();
    make_pipe(to_door_);
    make_pipe(from_door_);
    ASSERT_GE(to_door_.a, 0);
    ASSERT_GE(from_door_.a, 0);
  }
  FdPair to_door_;    // a: the door reads, b: the BBS writes
  FdPair from_door_;  // a: the BBS reads, b: the door writes
};

TEST_F(PipePairLineTest, BytesBothWaysAndFlagsRestoredOnBoth) {
  int read_before = fd_flags(to_door_.a), write_before = fd_flags(from_door_.b);
  StreamLine line(to_door_.a, from_door_.b, false);
  ASSERT_TRUE(write_all(to_door_.b, "key"));
  EXPECT_EQ(line_read_n(line, 3), "key");
  line.comm_send_string("screen");
  line.flush();
  EXPECT_EQ(read_n(from_door_.a, 6), "screen");
  line.comm_close();
  EXPECT_EQ(fd_flags(to_door_.a), read_before);
  EXPECT_EQ(fd_flags(from_door_.b), write_before);
}

TEST_F(PipePairLineTest, CarrierLostWhenTheInputPipeCloses) {
  StreamLine line(to_door_.a, from_door_.b, false);
  ASSERT_TRUE(write_all(to_door_.b, "zz"));
  to_door_.close_b();
  EXPECT_TRUE(line.comm_carrier_lost());
  EXPECT_EQ(line_read_n(line, 2), "zz");
}

TEST_F(PipePairLineTest, CarrierLostWhenNobodyReadsTheOutput) {
  StreamLine line(to_door_.a, from_door_.b, false);
  from_door_.close_a();
  EXPECT_TRUE(line.comm_carrier_lost());
  line.comm_send_string("into the void");
  line.flush();
}

TEST_F(PipePairLineTest, AWriteIntoAClosedPipeIsALoss) {
  StreamLine line(to_door_.a, from_door_.b, false);
  from_door_.close_a();
  line.comm_send_string("x");
  line.flush();  // EPIPE, with SIGPIPE ignored as the door does
  EXPECT_TRUE(line.comm_carrier_lost());
}

TEST_F(PipePairLineTest, DroppingDtrLetsGoOfBothPipesButKeepsTheirNumbers) {
  StreamLine line(to_door_.a, from_door_.b, false);
  line.comm_send_string("end");
  line.comm_set_dtr(false);
  EXPECT_TRUE(line.comm_carrier_lost());
  EXPECT_EQ(read_n(from_door_.a, 10), "end");
  char c;
  EXPECT_EQ(read(from_door_.a, &c, 1), 0);  // the BBS sees the end
  EXPECT_LT(write(to_door_.b, "k", 1), 0);  // and nobody reads its keys
  EXPECT_EQ(errno, EPIPE);
  for (int fd : {from_door_.b, to_door_.a}) {
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);  // the number now holds /dev/null
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

}  // namespace
}  // namespace zarn
