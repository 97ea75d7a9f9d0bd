/*
 * Follows a door's line from its configuration to bytes on the wire. DOOR_LINE, the drop file's
 * handle, comm type and port go through choose_line, which only decides and fills a LineChoice;
 * open_line then acts on that choice and gives a Line or a reason in words. The parser and chooser
 * tests compare plain values in tables. The later tests open real sockets, a pseudo-terminal or
 * the process's own standard input and output, and read the far end to see what was sent. Tests
 * that replace descriptor 0 or 1 must put it back before they assert anything.
 */
#include "platform/lines/line_open.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "testing/fd_pairs.h"

namespace zarn {
namespace {

using namespace testing;

// The line DOOR_LINE (or the drop file) names, opened as main opens it.
std::unique_ptr<Line> open_named(const char* env, int handle, int comm, int port, std::string* err = nullptr) {
  // The error string goes to open_line alone, so a choice that is already lost has to carry enough
  // for open_line to word the reason.
  return open_line(choose_line(env, handle, comm, port), 2, err);
}

// Rejection is the value -1, which no accepted text can give because a sign is refused.
TEST(ParseFdLine, AcceptsOnlyDigitsThatFitAnInt) {
  struct Case {
    const char* text;
    int want;
  };
  // Leading zeros are decimal, so "fd:0012" is 12 and not octal 10. 2147483647 is the largest int
  // and passes; one more, or a twenty-digit number, must give -1 and not wrap round to some other
  // descriptor.
  for (Case c : {Case{"fd:0", 0}, Case{"fd:7", 7}, Case{"fd:0012", 12}, Case{"fd:2147483647", 2147483647},
                 Case{"fd:2147483648", -1}, Case{"fd:99999999999999999999", -1}, Case{"fd:", -1}, Case{"fd:-1", -1},
                 Case{"fd:+3", -1}, Case{"fd: 3", -1}, Case{"fd:3 ", -1}, Case{"fd:3x", -1}, Case{"fd:0x3", -1},
                 Case{"FD:3", -1}, Case{"fd3", -1}, Case{"3", -1}}) {
    EXPECT_EQ(parse_fd_line(c.text), c.want) << c.text;
  }
}

class ChooseLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make_socketpair(sock_);
    ASSERT_GE(sock_.a, 0);
    // A number that was valid a moment ago and is now free: it looks like any real descriptor and
    // only asking the kernel shows that it is shut. Opening anything later in a test could take
    // the number again.
    closed_fd_ = dup(sock_.a);
    close(closed_fd_);
  }
  // The defaults stand for no descriptor, no path and no telnet, so a row in the table spells out
  // only what its choice adds.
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

// The rows fix the order of precedence: a DOOR_LINE that is not empty decides alone, then a drop
// file comm type of 1 or 2 picks the handle or stdio, and only then does the port count.
TEST_F(ChooseLineTest, DoorLineEnvironmentPortAndHandle) {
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
  // Port N becomes /dev/ttyS(N-1), so port 4 is /dev/ttyS3. With comm type 0 the handle is ignored
  // even when it is open: handle h with port 2 still gives /dev/ttyS1. Telnet is true only for
  // comm type 2 with a handle above 0 and DOOR_LINE unset or empty.
  const Case cases[] = {
      {"stdio whatever the port", "stdio", -1, 0, 0, make(K::kStdio, kCommHandedOver)},
      {"stdio beats a DOOR32 handle", "stdio", h, 2, 1, make(K::kStdio, kCommHandedOver)},
      {"an open fd:N", open_fd.c_str(), -1, 0, 3, make(K::kDescriptor, kCommHandedOver, h)},
      {"fd:N set: the BBS does the telnet work", open_fd.c_str(), h, 2, 1,
       make(K::kDescriptor, kCommHandedOver, h, "", false)},
      // Whether a descriptor is open is the opener's question, asked once.
      {"fd:N not open", shut_fd.c_str(), -1, 0, 1, make(K::kDescriptor, kCommHandedOver, closed_fd_)},
      {"fd: junk", "fd:1a", -1, 0, 1, make(K::kLost, kCommHandedOver)},
      {"fd: nothing", "fd:", -1, 0, 0, make(K::kLost, kCommHandedOver)},
      {"a word is no device", "STDIO", -1, 0, 0, make(K::kLost, kCommHandedOver)},
      {"nor is a relative path", "ttyS0", -1, 0, 0, make(K::kLost, kCommHandedOver)},
      {"a path is a serial device, port 0 or not", "/dev/ttyUSB3", -1, 0, 0,
       make(K::kSerial, kCommDirect, -1, "/dev/ttyUSB3")},
      {"unset, port 0: no line", nullptr, -1, 0, 0, make(K::kNone, kCommNone)},
      {"empty counts as unset", "", -1, 0, 0, make(K::kNone, kCommNone)},
      {"unset, port 1: COM1", nullptr, -1, 0, 1, make(K::kSerial, kCommDirect, -1, "/dev/ttyS0")},
      {"unset, port 4: COM4", nullptr, -1, 0, 4, make(K::kSerial, kCommDirect, -1, "/dev/ttyS3")},
      {"DOOR32 telnet handle", nullptr, h, 2, 1, make(K::kDescriptor, kCommHandedOver, h, "", true)},
      {"DOOR32 serial handle", nullptr, h, 1, 1, make(K::kDescriptor, kCommHandedOver, h, "", false)},
      {"DOOR32 handle not open", nullptr, closed_fd_, 2, 1,
       make(K::kDescriptor, kCommHandedOver, closed_fd_, "", true)},
      // A BBS that runs its doors on a terminal writes no usable handle and
      // hands the caller over on standard input and output.
      {"DOOR32 telnet, handle 0: stdio", nullptr, 0, 2, 1, make(K::kStdio, kCommHandedOver)},
      {"DOOR32 telnet, handle -1: stdio", nullptr, -1, 2, 1, make(K::kStdio, kCommHandedOver)},
      {"DOOR32 serial, handle -1: stdio", nullptr, -1, 1, 1, make(K::kStdio, kCommHandedOver)},
      {"DOOR32 handle -1 but DOOR_LINE set", open_fd.c_str(), -1, 2, 1, make(K::kDescriptor, kCommHandedOver, h)},
      {"tcp: is a connection to make", "tcp:127.0.0.1:2323", -1, 0, 0, make(K::kTcp, kCommHandedOver)},
      {"tcp: with a bad port is lost", "tcp:127.0.0.1:0", -1, 0, 0, make(K::kLost, kCommHandedOver)},
      {"DOOR32 local with a handle", nullptr, h, 0, 2, make(K::kSerial, kCommDirect, -1, "/dev/ttyS1")},
      {"a negative port names no device", nullptr, -1, 0, -3, make(K::kLost, kCommDirect)},
  };
  for (const Case& c : cases) {
    // Fields are compared one at a time so that a failure tells which part of the choice is wrong.
    // The name and from_port are left to the next test.
    LineChoice got = choose_line(c.env, c.handle, c.comm, c.port);
    EXPECT_EQ(got.kind, c.want.kind) << c.why;
    EXPECT_EQ(got.comm_type, c.want.comm_type) << c.why;
    EXPECT_EQ(got.fd, c.want.fd) << c.why;
    EXPECT_EQ(got.path, c.want.path) << c.why;
    EXPECT_EQ(got.telnet, c.want.telnet) << c.why;
  }
}

// The drop file's port, not the sysop, chose these devices: main says so.
TEST_F(ChooseLineTest, TheNameAndWhetherThePortChoseTheDevice) {
  const std::string fd = "fd:" + std::to_string(sock_.a);
  struct Case {
    const char* env;
    int handle, comm, port;
    std::string name;
    bool from_port;
  };
  // /dev/ttyS0 appears twice on purpose: reached through port 1 it sets from_port, written in
  // DOOR_LINE it does not, though the device is the same. Port -3 picks no device, so from_port
  // stays false and the name falls back to the port itself.
  const Case cases[] = {
      {nullptr, -1, 0, 1, "/dev/ttyS0", true}, {"/dev/ttyS0", -1, 0, 1, "/dev/ttyS0", false},
      {"stdio", -1, 0, 1, "stdio", false},     {fd.c_str(), -1, 0, 0, fd, false},
      {nullptr, sock_.a, 2, 1, fd, false},     {"tcp:[::1]:23", -1, 0, 0, "tcp:[::1]:23", false},
      {nullptr, -1, 0, -3, "port -3", false},
  };
  for (const Case& c : cases) {
    LineChoice got = choose_line(c.env, c.handle, c.comm, c.port);
    EXPECT_EQ(got.name, c.name) << c.name;
    EXPECT_EQ(got.from_port, c.from_port) << c.name;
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
  // Stdio is two descriptors, 0 and 1, whether it was asked for or came from a handle of -1. A
  // serial device has none yet, as it is opened only later.
  const Case cases[] = {
      {"empty DOOR_LINE with a DOOR32 handle", "", sock_.a, 2, {sock_.a}},
      {"fd:N with junk after it is no descriptor", junk_fd.c_str(), -1, 0, {}},
      {"fd:N", open_fd.c_str(), -1, 0, {sock_.a}},
      {"stdio", "stdio", -1, 0, {0, 1}},
      {"DOOR32 handle -1", nullptr, -1, 2, {0, 1}},
      {"a device", "/dev/ttyS0", -1, 0, {}},
  };
  for (const Case& c : cases) {
    LineChoice choice = choose_line(c.env, c.handle, c.comm, 1);
    EXPECT_EQ(line_descriptors(choice), c.want) << c.why;
    // The null error pointer is part of the check: a caller that wants no reason must still get a
    // plain null line.
    if (choice.kind == LineChoice::kLost) {
      EXPECT_EQ(open_line(choice, 2, nullptr), nullptr) << c.why;
    } else if (choice.kind == LineChoice::kDescriptor) {
      // The line lives only for this expression. Two rows use the same socket, so the first line's
      // end must leave the descriptor open, or the later "fd:N" row could not open it.
      EXPECT_EQ(open_line(choice, 2, nullptr)->wait_fd(), c.want[0]) << c.why;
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
  // Brackets are what separate an IPv6 address from its port, and they are stripped:
  // "tcp:[::1]:65535" gives host "::1". Without them "tcp:::1:23" is refused instead of split at a
  // guess. Ports run from 1 to 65535, digits only.
  for (Case c :
       {Case{"tcp:127.0.0.1:2323", true, "127.0.0.1", "2323"}, Case{"tcp:localhost:1", true, "localhost", "1"},
        Case{"tcp:[::1]:65535", true, "::1", "65535"}, Case{"tcp:::1:23", false, "", ""},
        Case{"tcp:[::1]23", false, "", ""}, Case{"tcp:[]:23", false, "", ""}, Case{"tcp:[::1:23", false, "", ""},
        Case{"tcp:host:65536", false, "", ""}, Case{"tcp:host:0", false, "", ""}, Case{"tcp:host:", false, "", ""},
        Case{"tcp::23", false, "", ""}, Case{"tcp:host:23x", false, "", ""}, Case{"tcp:host:+23", false, "", ""},
        Case{"tcp:host", false, "", ""}, Case{"TCP:host:23", false, "", ""}}) {
    auto got = parse_tcp_line(c.text);
    ASSERT_EQ(got.has_value(), c.ok) << c.text;
    // The assertion above has passed, so an empty result here is an expected refusal with no host
    // or port to compare.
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
    // Zeroed storage leaves the port at 0, which asks the kernel for any free one at bind.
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
    // Only now is the port known: getsockname overwrites the address with the one the kernel
    // chose, and port_ is read from it in host byte order.
    if (getsockname(listener_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return false;
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                                     : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    return true;
  }
  void TearDown() override {
    // Also covers a listen_on that failed after its socket was made, since listener_ is set before
    // bind is tried.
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
    // One thread is enough: the kernel completes the connection into the listener's queue, so the
    // open returns before anyone accepts.
    auto line = open_named(door_line.c_str(), -1, 0, 0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->comm_type(), kCommHandedOver);
    int bbs = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(bbs, 0);
    EXPECT_FALSE(line->comm_carrier_lost());
    // Byte 0xff is what telnet would double. Framed, the seven bytes would become eight and the
    // first seven read would be 0xff 0xff " hell", so the comparison fails if framing creeps in.
    line->comm_send_string("\xff hello");
    line->flush();
    EXPECT_EQ(read_n(bbs, 7), "\xff hello");
    ASSERT_TRUE(write_all(bbs, "\xff\r"));
    EXPECT_EQ(line_read_n(*line, 2), "\xff\r");
    // The connection is the door's own: closing the line closes it.
    line->comm_close();
    char ch;
    // End of file counts as readable too, and the read then returns 0; a line that left its socket
    // open would fail here.
    EXPECT_TRUE(wait_readable(bbs));
    EXPECT_EQ(read(bbs, &ch, 1), 0);
    close(bbs);
    close(listener_);
    // The next round overwrites listener_, so this one is closed by hand, and -1 keeps TearDown
    // from closing a number that may by then belong to something else.
    listener_ = -1;
  }
}

TEST_F(TcpLineTest, ARefusedConnectOrAnUnknownNameSaysWhy) {
  // Listening first and closing again yields a port that was free a moment ago, which makes a
  // refusal the expected answer.
  ASSERT_TRUE(listen_on(AF_INET));
  const std::string port = std::to_string(port_);
  close(listener_);  // nobody listens there now
  listener_ = -1;
  struct Case {
    std::string door_line;
    std::string starts;  // the reason starts with the line's name
  };
  // Only the first reason is given in full. The others depend on the machine's IPv6 setup and
  // resolver, so just the line's name is fixed; names under .invalid are reserved and never
  // resolve.
  const Case cases[] = {
      {"tcp:127.0.0.1:" + port, "tcp:127.0.0.1:" + port + ": Connection refused"},
      {"tcp:[::1]:" + port, "tcp:[::1]:" + port + ": "},  // refused, or no IPv6 loopback here
      {"tcp:nothing.invalid:23", "tcp:nothing.invalid:23: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.door_line);
    std::string err;
    EXPECT_EQ(open_named(c.door_line.c_str(), -1, 0, 0, &err), nullptr);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(err.rfind(c.starts, 0), 0u) << err;
  }
}

TEST_F(TcpLineTest, AConnectThatIsNeverTakenEndsAtTheBound) {
  // A listener whose queue is full drops further connection requests, so
  // those connects would wait for ever without the bound.
  ASSERT_TRUE(listen_on(AF_INET, 0));
  TcpTarget target{"127.0.0.1", std::to_string(port_)};
  std::vector<UniqueFd> queued;
  std::string err;
  // Even a backlog of 0 lets some connects through, and how many is up to the kernel. The loop
  // therefore fills the queue until one fails, with 16 as a stop in case none does.
  while (queued.size() < 16) {
    UniqueFd fd = connect_tcp(target, &err, 300);
    if (!fd) break;
    // Kept open until the test ends, so that the connections already queued go on filling the
    // queue.
    queued.push_back(std::move(fd));
  }
  // Fewer than 16 proves that the loop ended on a failed connect, which is the one that wrote err.
  EXPECT_LT(queued.size(), 16u);
  EXPECT_EQ(err, "tcp:127.0.0.1:" + std::to_string(port_) + ": Connection timed out");
}

class LineOpenerTest : public LineFdTest {
 protected:
  void SetUp() override {
    LineFdTest::SetUp();
    make_socketpair(sock_);
    ASSERT_GE(sock_.a, 0);
  }
  FdPair sock_;
};

TEST_F(LineOpenerTest, ALineThatCannotOpenSaysWhy) {
  int shut = dup(sock_.a);
  close(shut);
  const std::string shut_fd = "fd:" + std::to_string(shut);
  rlimit lim{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
  // Guards the cast below and makes sure INT_MAX really lies above the range, which would not hold
  // with an unlimited setting.
  ASSERT_LT(lim.rlim_cur, static_cast<rlim_t>(INT_MAX));
  const int limit = static_cast<int>(lim.rlim_cur);
  // The highest number a descriptor can have: with a limit of 1024 it is 1023, and handle 1024 is
  // the first to be told as out of range.
  const std::string top = std::to_string(limit - 1);
  struct Case {
    const char* env;
    int handle, comm, port;
    std::string err;
  };
  // The reasons differ by how far the opening got: a number in range but shut, a number no
  // descriptor can have, a path that does not open, and /dev/null, which opens but has no terminal
  // modes.
  const Case cases[] = {
      {shut_fd.c_str(), -1, 0, 1, shut_fd + ": not open"},
      {nullptr, shut, 2, 1, shut_fd + ": not open"},  // a DOOR32.SYS handle the BBS never passed
      // Above the descriptor range: the handle of 99999999999 was told as
      // "fd:2147483647: not open", a number the drop file never held.
      {nullptr, INT_MAX, 2, 1, "the DOOR32.SYS handle: above the descriptor range (0 to " + top + ")"},
      {nullptr, limit, 1, 1, "fd:" + std::to_string(limit) + ": above the descriptor range (0 to " + top + ")"},
      {"fd:2147483647", -1, 0, 1, "fd:2147483647: above the descriptor range (0 to " + top + ")"},
      {"/nonexistent/ttyS0", -1, 0, 0, "/nonexistent/ttyS0: No such file or directory"},
      {"/dev/null", -1, 0, 1, "/dev/null: not a terminal"},
      {nullptr, -1, 0, -1, "port -1: names no line"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(open_named(c.env, c.handle, c.comm, c.port, &err), nullptr) << c.err;
    EXPECT_EQ(err, c.err);
  }
}

TEST_F(LineOpenerTest, NoLineForPortZero) {
  auto line = open_named(nullptr, -1, 0, 0);
  // Playing without a line is a success, so it gives a real Line of type kCommNone; null is kept
  // for failures.
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->comm_type(), kCommNone);
  EXPECT_FALSE(line->comm_carrier_lost());
  EXPECT_FALSE(line->comm_data_waiting());
}

// The door gets the line opened at start whatever port it asks for, once;
// asked again, it gets a line that is gone, never a second open.
TEST_F(LineOpenerTest, TheOpenedLineIsHandedOverOnce) {
  LineOpener opener = opened_line_opener(open_named(("fd:" + std::to_string(sock_.a)).c_str(), -1, 0, 0));
  // Copies must share the one line. The copy takes it here, and the original below has to find it
  // gone.
  LineOpener copy = opener;
  // Port 7 has nothing to do with the socket opened above, which shows that the arguments do not
  // choose the line.
  auto line = copy(7, 2);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->wait_fd(), sock_.a);
  auto again = opener(1, 2);
  EXPECT_EQ(again->comm_type(), kCommHandedOver);
  EXPECT_TRUE(again->comm_carrier_lost());
  // An opener made from no line at all answers kCommNone, unlike one whose line was already taken,
  // which answers with a lost line.
  EXPECT_EQ(opened_line_opener(nullptr)(1, 2)->comm_type(), kCommNone);
}

TEST(StdioHandedOver, NotWhenStandardInputOrOutputIsDevNull) {
  std::cout.flush();
  std::fflush(stdout);
  int saved_in = dup(0);
  ASSERT_GE(saved_in, 0);
  FdPair pair;
  make_socketpair(pair);
  dup2(pair.a, 0);
  // Each answer is stored and checked only after standard input is back, so a failure cannot leave
  // the process with a replaced descriptor 0.
  bool socket_in = stdio_handed_over();
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  dup2(null_fd, 0);
  bool null_in = stdio_handed_over();
  // Nothing may open a file between this close and the dup2 below, as it would be given number 0
  // and the closed case would go untested.
  close(0);
  bool closed_in = stdio_handed_over();
  dup2(saved_in, 0);
  close(saved_in);
  close(null_fd);
  // Standard output is whatever the test was started with. The socket on input counts as handed
  // over only if output is open and is not /dev/null, so the expected value is worked out here.
  EXPECT_EQ(socket_in, device_of_fd(1).valid && !same_device(device_of_fd(1), device_of_path("/dev/null")));
  EXPECT_FALSE(null_in);
  EXPECT_FALSE(closed_in);
}

TEST_F(LineOpenerTest, DescriptorLineCarriesBytes) {
  auto line = open_named(("fd:" + std::to_string(sock_.a)).c_str(), -1, 0, 0);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->comm_type(), kCommHandedOver);
  line->comm_send_string("\xff");
  line->flush();
  EXPECT_EQ(read_n(sock_.b, 1), "\xff");  // no telnet framing
  // A telnet reader would fold this pair into a single 0xff; both bytes must arrive.
  ASSERT_TRUE(write_all(sock_.b, "\xff\xff"));
  EXPECT_EQ(line_read_n(*line, 2), "\xff\xff");
}

TEST_F(LineOpenerTest, Door32TelnetHandleGetsTelnetFraming) {
  auto line = open_named(nullptr, sock_.a, 2, 1);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->comm_type(), kCommHandedOver);
  line->comm_send_string("\xff");
  line->flush();
  EXPECT_EQ(read_n(sock_.b, 2), "\xff\xff");
  // Six bytes go in and two come out: the three-byte telnet command 0xff 0xfd 0x03 is taken out,
  // "k" passes, and "\r\n" becomes "\r".
  ASSERT_TRUE(write_all(sock_.b, "\xff\xfd\x03k\r\n"));
  EXPECT_EQ(line_read_n(*line, 2), "k\r");
  // The "\n" after "\r" must not linger as waiting data, or the door would see a second key for
  // one Enter.
  EXPECT_FALSE(line->comm_data_waiting());
}

TEST_F(LineOpenerTest, StdioReadsStandardInputAndWritesStandardOutput) {
  // Standard input and output become the BBS's socket for the test's length.
  std::cout.flush();
  // Text still buffered would otherwise be written to the socket after the switch and be read as
  // the door's output.
  std::fflush(stdout);
  int saved_in = dup(0), saved_out = dup(1);
  ASSERT_GE(saved_in, 0);
  ASSERT_GE(saved_out, 0);
  dup2(sock_.a, 0);
  dup2(sock_.a, 1);
  // Results are gathered in locals while 0 and 1 are redirected: an assertion message would go
  // into the socket, and an early return would skip putting them back.
  std::string got_out, got_in;
  int type = -2;
  bool blocking_after = false, still_open = false;
  {
    auto line = open_named("stdio", -1, 0, 0);
    type = line->comm_type();
    line->comm_send_string("to caller");
    line->flush();
    got_out = read_n(sock_.b, 9);
    write_all(sock_.b, "from caller");
    got_in = line_read_n(*line, 11);
    line->comm_close();
    // Both descriptors come from the same socket and so share one flag word. This holds only if
    // the line took both words before setting O_NONBLOCK on either; otherwise the second one saved
    // would already be non-blocking and be put back so.
    blocking_after = !(fd_flags(0) & O_NONBLOCK) && !(fd_flags(1) & O_NONBLOCK);
    // Asking for descriptor flags fails on a closed number, so this shows that closing the line
    // left the BBS's descriptors open.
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
  // The test keeps its own slave descriptor open throughout, so the master does not see a hang-up
  // when the line closes its one.
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  {
    auto line = open_named(name, -1, 0, 0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->comm_type(), kCommDirect);
    // A pseudo-terminal has no carrier-detect line to ask, so the carrier counts as present until
    // the far side goes.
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
