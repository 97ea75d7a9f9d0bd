/*
 * Checks the way from a line's name or DOOR32 values to a working line. Tables drive the parsers
 * and choose_line directly, without opening a line; the later tests go through make_line_opener
 * and pass real bytes over a socket pair, a loopback connection, a pseudo-terminal and the
 * process's own standard input and output. In those the test holds the far end and plays the BBS,
 * so it sees exactly what the line puts on the wire. Lines that cannot open must still take calls
 * and report a lost carrier.
 */
#include "platform/line_open.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "testing/fd_pairs.h"

namespace zarn {
namespace {

using namespace testing;

TEST(ParseFdLine, AcceptsOnlyDigitsThatFitAnInt) {
  struct Case {
    const char* text;
    int want;
  };
  // Leading zeros are allowed, so "fd:0012" is 12. The largest int passes and one more fails, and
  // the twenty nines must be turned down before the running number can overflow. Signs, spaces,
  // trailing letters and an upper-case prefix all give -1.
  for (Case c : {Case{"fd:0", 0}, Case{"fd:7", 7}, Case{"fd:0012", 12},
                 Case{"fd:2147483647", 2147483647}, Case{"fd:2147483648", -1},
                 Case{"fd:99999999999999999999", -1}, Case{"fd:", -1}, Case{"fd:-1", -1},
                 Case{"fd:+3", -1}, Case{"fd: 3", -1}, Case{"fd:3 ", -1}, Case{"fd:3x", -1},
                 Case{"fd:0x3", -1}, Case{"FD:3", -1}, Case{"fd3", -1}, Case{"3", -1}}) {
    EXPECT_EQ(parse_fd_line(c.text), c.want) << c.text;
  }
}

// Gives the tests one descriptor number that is open and one that is not, since choose_line asks
// the system about both.
class ChooseLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make_socketpair(sock_);
    ASSERT_GE(sock_.a, 0);
    // A duplicate that is closed at once leaves a number that was valid a moment ago. A test that
    // opens another descriptor before using it may get the same number back, and the number would
    // then count as open.
    closed_fd_ = dup(sock_.a);
    close(closed_fd_);
  }
  // The defaults are those of LineChoice itself, so a table row names just the fields its kind
  // sets.
  static LineChoice make(LineChoice::Kind kind, int comm_type, int fd = -1, std::string path = "",
                         bool telnet = false) {
    LineChoice c;
    c.kind = kind;
    c.comm_type = comm_type;
    c.fd = fd;
    c.path = std::move(path);
    c.telnet = telnet;
    return c;
  }
  FdPair sock_;
  int closed_fd_ = -1;
};

TEST_F(ChooseLineTest, DoorLineEnvironmentPortAndHandle) {
  // Kept in named strings because the rows hold bare c_str() pointers, which must stay good until
  // the loop is done.
  const std::string open_fd = "fd:" + std::to_string(sock_.a);
  const std::string shut_fd = "fd:" + std::to_string(closed_fd_);
  const int h = sock_.a;
  struct Case {
    const char* why;
    const char* env;
    int handle, comm, port;
    LineChoice want;
  };
  using K = LineChoice;
  // The rows follow the order of the decisions in choose_line: DOOR_LINE first, then port 0, then
  // the DOOR32 comm type, then the port number. The row with comm type 0 and an open handle shows
  // that the handle counts only for types 1 and 2: port 2 wins and gives /dev/ttyS1.
  const Case cases[] = {
      {"stdio whatever the port", "stdio", -1, 0, 0, make(K::kStdio, kCommHandedOver)},
      {"stdio beats a DOOR32 handle", "stdio", h, 2, 1, make(K::kStdio, kCommHandedOver)},
      {"an open fd:N", open_fd.c_str(), -1, 0, 3, make(K::kDescriptor, kCommHandedOver, h)},
      {"fd:N set: the BBS does the telnet work", open_fd.c_str(), h, 2, 1,
       make(K::kDescriptor, kCommHandedOver, h, "", false)},
      {"fd:N not open", shut_fd.c_str(), -1, 0, 1, make(K::kLost, kCommHandedOver)},
      {"fd: junk", "fd:1a", -1, 0, 1, make(K::kLost, kCommHandedOver)},
      {"fd: nothing", "fd:", -1, 0, 0, make(K::kLost, kCommHandedOver)},
      {"a path is a serial device, port 0 or not", "/dev/ttyUSB3", -1, 0, 0,
       make(K::kSerial, kCommDirect, -1, "/dev/ttyUSB3")},
      {"unset, port 0: no line", nullptr, -1, 0, 0, make(K::kNone, kCommNone)},
      {"empty counts as unset", "", -1, 0, 0, make(K::kNone, kCommNone)},
      {"unset, port 1: COM1", nullptr, -1, 0, 1, make(K::kSerial, kCommDirect, -1, "/dev/ttyS0")},
      {"unset, port 4: COM4", nullptr, -1, 0, 4, make(K::kSerial, kCommDirect, -1, "/dev/ttyS3")},
      {"DOOR32 telnet handle", nullptr, h, 2, 1, make(K::kDescriptor, kCommHandedOver, h, "", true)},
      {"DOOR32 serial handle", nullptr, h, 1, 1, make(K::kDescriptor, kCommHandedOver, h, "", false)},
      {"DOOR32 handle not open", nullptr, closed_fd_, 2, 1, make(K::kLost, kCommHandedOver)},
      // A BBS that runs its doors on a terminal writes no usable handle and
      // hands the caller over on standard input and output.
      {"DOOR32 telnet, handle 0: stdio", nullptr, 0, 2, 1, make(K::kStdio, kCommHandedOver)},
      {"DOOR32 telnet, handle -1: stdio", nullptr, -1, 2, 1, make(K::kStdio, kCommHandedOver)},
      {"DOOR32 serial, handle -1: stdio", nullptr, -1, 1, 1, make(K::kStdio, kCommHandedOver)},
      {"DOOR32 handle -1 but DOOR_LINE set", open_fd.c_str(), -1, 2, 1,
       make(K::kDescriptor, kCommHandedOver, h)},
      {"tcp: is a connection to make", "tcp:127.0.0.1:2323", -1, 0, 0,
       make(K::kTcp, kCommHandedOver)},
      {"tcp: with a bad port is lost", "tcp:127.0.0.1:0", -1, 0, 0, make(K::kLost, kCommHandedOver)},
      {"DOOR32 local with a handle", nullptr, h, 0, 2,
       make(K::kSerial, kCommDirect, -1, "/dev/ttyS1")},
      {"a negative port names no device", nullptr, -1, 0, -3, make(K::kLost, kCommDirect)},
  };
  for (const Case& c : cases) {
    LineChoice got = choose_line(c.env, c.handle, c.comm, c.port);
    // Compared field by field so that a failure shows which one differs; splitting a tcp: name
    // into host and port is checked in the ParseTcpLine table.
    EXPECT_EQ(got.kind, c.want.kind) << c.why;
    EXPECT_EQ(got.comm_type, c.want.comm_type) << c.why;
    EXPECT_EQ(got.fd, c.want.fd) << c.why;
    EXPECT_EQ(got.path, c.want.path) << c.why;
    EXPECT_EQ(got.telnet, c.want.telnet) << c.why;
  }
}

// Main keeps the console off the caller's line with the opener's own answer,
// so the two can never disagree about which descriptor is the caller's.
TEST_F(ChooseLineTest, TheCallersDescriptorsAreTheOnesTheOpenerUses) {
  const std::string open_fd = "fd:" + std::to_string(sock_.a);
  const std::string junk_fd = "fd:" + std::to_string(sock_.a) + "x";
  struct Case {
    const char* why;
    const char* env;
    int handle, comm;
    std::vector<int> want;
  };
  const Case cases[] = {
      {"empty DOOR_LINE with a DOOR32 handle", "", sock_.a, 2, {sock_.a}},
      {"fd:N with junk after it is no descriptor", junk_fd.c_str(), -1, 0, {}},
      {"fd:N", open_fd.c_str(), -1, 0, {sock_.a}},
      {"stdio", "stdio", -1, 0, {0, 1}},
      {"DOOR32 handle -1", nullptr, -1, 2, {0, 1}},
      {"a device", "/dev/ttyS0", -1, 0, {}},
  };
  for (const Case& c : cases) {
    // Port 1 for each row, because port 0 would give no line before the DOOR32 handle was looked
    // at.
    LineChoice choice = choose_line(c.env, c.handle, c.comm, 1);
    EXPECT_EQ(line_descriptors(choice), c.want) << c.why;
    // Only lost and descriptor choices are opened. The /dev/ttyS0 row stops at the choice, so the
    // test does not touch a real serial port.
    if (choice.kind == LineChoice::kLost) {
      EXPECT_TRUE(open_line(choice, 2)->comm_carrier_lost()) << c.why;
    } else if (choice.kind == LineChoice::kDescriptor) {
      // The line is a temporary that is gone after this statement, yet the later fd:N row needs
      // the same descriptor open. This therefore also relies on the line leaving a handed-over
      // descriptor open.
      EXPECT_EQ(open_line(choice, 2)->wait_fd(), c.want[0]) << c.why;
    }
  }
}

TEST(ParseTcpLine, HostAndPortWithIpv6InBrackets) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    const char* port;
  };
  // Brackets are needed around an IPv6 host, whose own colons would hide where the port starts,
  // and they are stripped from the result: "tcp:[::1]:65535" gives host "::1". The port stays text
  // but must be a number from 1 to 65535.
  for (Case c : {Case{"tcp:127.0.0.1:2323", true, "127.0.0.1", "2323"},
                 Case{"tcp:localhost:1", true, "localhost", "1"},
                 Case{"tcp:[::1]:65535", true, "::1", "65535"},
                 Case{"tcp:::1:23", false, "", ""}, Case{"tcp:[::1]23", false, "", ""},
                 Case{"tcp:[]:23", false, "", ""}, Case{"tcp:[::1:23", false, "", ""},
                 Case{"tcp:host:65536", false, "", ""}, Case{"tcp:host:0", false, "", ""},
                 Case{"tcp:host:", false, "", ""}, Case{"tcp::23", false, "", ""},
                 Case{"tcp:host:23x", false, "", ""}, Case{"tcp:host:+23", false, "", ""},
                 Case{"tcp:host", false, "", ""}, Case{"TCP:host:23", false, "", ""}}) {
    auto got = parse_tcp_line(c.text);
    // An ASSERT, since the lines below read through the optional and must not run when it is
    // unexpectedly empty.
    ASSERT_EQ(got.has_value(), c.ok) << c.text;
    if (!got) continue;
    EXPECT_EQ(got->host, c.host) << c.text;
    EXPECT_EQ(got->port, c.port) << c.text;
  }
}

// A loopback listener standing in for a BBS that serves its doors on a port.
class TcpLineTest : public LineFdTest {
 protected:
  /// Listens on a free loopback port of `family`; false when it has none.
  bool listen_on(int family, int backlog = 4) {
    listener_ = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return false;
    // Zeroed, so the port stays 0 and bind picks a free one; runs side by side then do not fight
    // over a fixed number.
    sockaddr_storage ss{};
    socklen_t len;
    if (family == AF_INET6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
      a->sin6_family = AF_INET6;
      a->sin6_addr = in6addr_loopback;
      len = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&ss);
      a->sin_family = AF_INET;
      a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      len = sizeof *a;
    }
    if (bind(listener_, reinterpret_cast<sockaddr*>(&ss), len) != 0) return false;
    if (listen(listener_, backlog) != 0) return false;
    // Reads back the port that bind picked. The call takes len as the room available and sets it
    // to the size used, so it must hold the address size set above.
    if (getsockname(listener_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return false;
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                                     : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    return true;
  }
  // A test that closes the listener itself sets it to -1, or this would close the same number
  // again, which might by then belong to something else.
  void TearDown() override {
    if (listener_ >= 0) close(listener_);
    LineFdTest::TearDown();
  }
  int listener_ = -1;
  int port_ = 0;
};

TEST_F(TcpLineTest, ConnectsAndCarriesBytesWithoutTelnetFraming) {
  struct Case {
    int family;
    const char* host;
  };
  for (Case c : {Case{AF_INET, "127.0.0.1"}, Case{AF_INET6, "[::1]"}}) {
    SCOPED_TRACE(c.host);
    if (!listen_on(c.family)) {
      if (c.family == AF_INET6) continue;  // a machine without IPv6 loopback
      FAIL() << "no loopback listener";
    }
    std::string door_line = "tcp:" + std::string(c.host) + ":" + std::to_string(port_);
    // The opener can connect before the test accepts, in one thread, because the kernel completes
    // the connection and queues it on the listener.
    auto line = make_line_opener(door_line.c_str(), -1, 0)(0, 2);
    EXPECT_EQ(line->comm_type(), kCommHandedOver);
    int bbs = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(bbs, 0);
    EXPECT_FALSE(line->comm_carrier_lost());
    // 0xff is the byte telnet would double. Seven bytes go in, and the same seven must come out at
    // the BBS end.
    line->comm_send_string("\xff hello");
    line->flush();
    EXPECT_EQ(read_n(bbs, 7), "\xff hello");
    // Telnet decoding would take 0xff as the start of a command; a raw line hands over both bytes
    // as they are.
    ASSERT_TRUE(write_all(bbs, "\xff\r"));
    EXPECT_EQ(line_read_n(*line, 2), "\xff\r");
    // The connection is the door's own: closing the line closes it.
    line->comm_close();
    char ch;
    // Waits with a limit before the read, so a line that failed to close its socket fails the test
    // here instead of blocking it. A read of 0 is the end of file that the close sends.
    EXPECT_TRUE(wait_readable(bbs));
    EXPECT_EQ(read(bbs, &ch, 1), 0);
    close(bbs);
    close(listener_);
    // The next round makes its own listener, and TearDown must not close this one twice.
    listener_ = -1;
  }
}

TEST_F(TcpLineTest, ARefusedOrUnanswerableConnectIsALostLine) {
  ASSERT_TRUE(listen_on(AF_INET));
  const std::string port = std::to_string(port_);
  close(listener_);  // nobody listens there now
  listener_ = -1;
  for (std::string door_line : {"tcp:127.0.0.1:" + port, "tcp:[::1]:" + port}) {
    SCOPED_TRACE(door_line);
    auto line = make_line_opener(door_line.c_str(), -1, 0)(0, 2);
    EXPECT_EQ(line->comm_type(), kCommHandedOver);
    EXPECT_TRUE(line->comm_carrier_lost());
    // Sending on a lost line and closing it must do nothing, since the door may still make these
    // calls before it notices the carrier.
    line->comm_send_string("nobody");
    line->comm_close();
  }
}

TEST_F(TcpLineTest, AConnectThatIsNeverTakenEndsAtTheBound) {
  // A listener whose queue is full drops further connection requests, so
  // those connects would wait for ever without the bound.
  ASSERT_TRUE(listen_on(AF_INET, 0));
  TcpTarget target{"127.0.0.1", std::to_string(port_)};
  // Holds the connects that got through, since closing one early could change the state of the
  // queue. How many fit is up to the system, so the loop goes on until one fails, with 16 as its
  // own stop.
  std::vector<int> queued;
  int fd;
  while (queued.size() < 16 && (fd = connect_tcp(target, 300)) >= 0) queued.push_back(fd);
  // Fewer than 16 means the loop ended on a failed connect, and fd then holds that connect's -1.
  // With 16 in hand the queue never filled, and the bound was not put to use.
  EXPECT_LT(queued.size(), 16u);
  EXPECT_EQ(fd, -1);
  for (int q : queued) close(q);
}

class LineOpenerTest : public LineFdTest {
 protected:
  void SetUp() override {
    LineFdTest::SetUp();
    make_socketpair(sock_);
    ASSERT_GE(sock_.a, 0);
  }
  // The door's line is opened on end a; the test reads and writes end b as the BBS.
  FdPair sock_;
};

TEST_F(LineOpenerTest, LinesThatCannotOpenAreLostAtOnce) {
  struct Case {
    const char* env;
    int port;
    int comm_type;
  };
  // Four ways to fail: a name that gives no descriptor, a path that does not open, a device that
  // opens but is no terminal, and a negative port. The comm type still tells a handed-over line
  // from a direct one.
  for (Case c : {Case{"fd:x", 1, kCommHandedOver}, Case{"/nonexistent/ttyS0", 0, kCommDirect},
                 Case{"/dev/null", 1, kCommDirect}, Case{nullptr, -1, kCommDirect}}) {
    SCOPED_TRACE(c.env ? c.env : "unset");
    auto line = make_line_opener(c.env, -1, 0)(c.port, 2);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->comm_type(), c.comm_type);
    EXPECT_TRUE(line->comm_carrier_lost());
    EXPECT_FALSE(line->comm_data_waiting());
    line->comm_send_string("nobody");
    line->comm_close();
  }
}

TEST_F(LineOpenerTest, NoLineForPortZero) {
  auto line = make_line_opener(nullptr, -1, 0)(0, 2);
  EXPECT_EQ(line->comm_type(), kCommNone);
  // Unlike a lost line, no line at all reports no carrier loss, so a door without a caller is not
  // ended at once.
  EXPECT_FALSE(line->comm_carrier_lost());
  EXPECT_FALSE(line->comm_data_waiting());
}

TEST_F(LineOpenerTest, KeepsItsOwnCopyOfTheEnvironmentText) {
  std::string env = "fd:" + std::to_string(sock_.a);
  LineOpener opener = make_line_opener(env.c_str(), -1, 0);
  // Changes the text after the opener was made. An opener that kept the pointer could see the new
  // path and give a lost direct line instead of the socket.
  env = "/nonexistent";
  auto line = opener(0, 2);
  EXPECT_EQ(line->comm_type(), kCommHandedOver);
  EXPECT_FALSE(line->comm_carrier_lost());
}

TEST_F(LineOpenerTest, DescriptorLineCarriesBytes) {
  auto line = make_line_opener(("fd:" + std::to_string(sock_.a)).c_str(), -1, 0)(0, 2);
  EXPECT_EQ(line->comm_type(), kCommHandedOver);
  line->comm_send_string("\xff");
  line->flush();
  EXPECT_EQ(read_n(sock_.b, 1), "\xff");  // no telnet framing
  // Telnet decoding would fold this pair into one 0xff; both must arrive.
  ASSERT_TRUE(write_all(sock_.b, "\xff\xff"));
  EXPECT_EQ(line_read_n(*line, 2), "\xff\xff");
}

TEST_F(LineOpenerTest, Door32TelnetHandleGetsTelnetFraming) {
  auto line = make_line_opener(nullptr, sock_.a, 2)(1, 2);
  EXPECT_EQ(line->comm_type(), kCommHandedOver);
  line->comm_send_string("\xff");
  line->flush();
  // Comm type 2 turns framing on, so the single 0xff sent above reaches the wire doubled.
  EXPECT_EQ(read_n(sock_.b, 2), "\xff\xff");
  // A three-byte telnet command, then a key and a line end. The command must vanish and the line
  // feed after the carriage return must be swallowed, which leaves "k\r" out of six bytes.
  ASSERT_TRUE(write_all(sock_.b, "\xff\xfd\x03k\r\n"));
  EXPECT_EQ(line_read_n(*line, 2), "k\r");
  // Shows that the line feed was really dropped and is not still waiting as a further key.
  EXPECT_FALSE(line->comm_data_waiting());
}

TEST_F(LineOpenerTest, StdioReadsStandardInputAndWritesStandardOutput) {
  // Standard input and output become the BBS's socket for the test's length.
  std::cout.flush();
  // Both output buffers are emptied before descriptor 1 is switched, or text already printed by
  // the test program would go to the socket and mix with the line's bytes.
  std::fflush(stdout);
  int saved_in = dup(0), saved_out = dup(1);
  ASSERT_GE(saved_in, 0);
  ASSERT_GE(saved_out, 0);
  dup2(sock_.a, 0);
  dup2(sock_.a, 1);
  // Results are gathered here and checked only after the real descriptors are back: a failed check
  // prints to standard output, which is the socket until then.
  std::string got_out, got_in;
  int type = -2;
  bool blocking_after = false, still_open = false;
  {
    auto line = make_line_opener("stdio", -1, 0)(0, 2);
    type = line->comm_type();
    line->comm_send_string("to caller");
    line->flush();
    got_out = read_n(sock_.b, 9);
    write_all(sock_.b, "from caller");
    got_in = line_read_n(*line, 11);
    line->comm_close();
    // The flags are read while 0 and 1 still are the socket. Closing must leave them blocking,
    // since the descriptors are shared with whoever handed them over.
    blocking_after = !(fd_flags(0) & O_NONBLOCK) && !(fd_flags(1) & O_NONBLOCK);
    // The line does not own standard input and output, so closing it must leave both open.
    still_open = fcntl(0, F_GETFD) >= 0 && fcntl(1, F_GETFD) >= 0;
  }
  dup2(saved_in, 0);
  dup2(saved_out, 1);
  close(saved_in);
  close(saved_out);
  EXPECT_EQ(type, kCommHandedOver);
  EXPECT_EQ(got_out, "to caller");
  EXPECT_EQ(got_in, "from caller");
  EXPECT_TRUE(blocking_after);
  EXPECT_TRUE(still_open);
}

TEST_F(LineOpenerTest, APathOpensASerialLine) {
  int master = -1, slave = -1;
  char name[128] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  {
    // The slave's path has none of the known prefixes, so it is taken as a serial device.
    auto line = make_line_opener(name, -1, 0)(0, 2);
    EXPECT_EQ(line->comm_type(), kCommDirect);
    EXPECT_FALSE(line->comm_carrier_lost());
    line->comm_send_string("hi");
    line->flush();
    EXPECT_EQ(read_n(master, 2), "hi");
    line->comm_close();
  }
  close(master);
  close(slave);
}

}  // namespace
}  // namespace zarn
