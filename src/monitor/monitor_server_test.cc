#include "monitor/monitor_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "monitor/console_monitor.h"
#include "testing/scratch_dir.h"

namespace zarn {
namespace {

/// The monitor's end of a socket pair whose other end the server holds.
struct MonitorEnd {
  int fd = -1;
  FrameReader reader;
  MonitorScreens screens;
  std::vector<MonitorInfo> infos;
  int shows = 0;
  bool broken = false;

  ~MonitorEnd() {
    if (fd >= 0) ::close(fd);
  }
  /// Reads what is there without waiting and applies it.
  void drain() {
    char buf[65536];
    for (;;) {
      ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) break;
      reader.feed(std::string_view(buf, static_cast<size_t>(n)));
      while (auto f = reader.next()) {
        bool shown = false;
        if (f->type == frame::kInfo) {
          if (auto i = decode_info(f->body)) infos.push_back(*i);
        } else if (!apply_screen_frame(*f, screens, shown)) {
          broken = true;
        }
        shows += shown ? 1 : 0;
      }
    }
  }
  void send(const std::string& bytes) { ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size())); }
};

void attach(MonitorServer& server, MonitorEnd& end, int rcvbuf = 0) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  if (rcvbuf > 0) {
    setsockopt(sv[0], SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &rcvbuf, sizeof rcvbuf);
  }
  end.fd = sv[0];
  server.add_peer(UniqueFd(sv[1]));
}

Screen screen_with(char ch, int row = 1) {
  Screen s;
  for (int col = 1; col <= kScreenCols; ++col) s.at(row, col) = Cell{static_cast<uint8_t>(ch), 0x1E};
  s.cursor_row = row;
  return s;
}

TEST(MonitorServer, AMonitorGetsTheInfoTheWholeScreenAndThenWhatChanges) {
  MonitorServer server;
  server.set_info([] { return MonitorInfo{0, "", "Joe Caller", 42, "menu"}; });
  Screen door = screen_with('d', 24), caller = screen_with('c', 25);
  server.publish(door, caller, 0);
  MonitorEnd m;
  attach(server, m);
  m.drain();
  ASSERT_EQ(m.infos.size(), 1u);
  EXPECT_EQ(m.infos[0].caller, "Joe Caller");
  EXPECT_EQ(m.infos[0].activity, "menu");
  EXPECT_EQ(m.shows, 1);
  EXPECT_EQ(m.screens.planes[0].cells, door.cells);
  EXPECT_EQ(m.screens.planes[1].cells, caller.cells);
  caller.at(3, 7) = Cell{'x', 7};
  server.publish(door, caller, 0);
  server.publish(door, caller, 0);  // nothing new: nothing sent
  m.drain();
  EXPECT_EQ(m.shows, 2);
  EXPECT_EQ(m.screens.planes[1].cells, caller.cells);
  EXPECT_EQ(m.screens.planes[1].cursor_row, 25);
  EXPECT_FALSE(m.broken);
}

TEST(MonitorServer, KeysArriveInOrderAndTheShellKeyDoesNot) {
  MonitorServer server;
  MonitorEnd a, b;
  attach(server, a);
  attach(server, b);
  ConsoleKey alt_c{std::string("\0\x2e", 2), true}, alt_j{std::string("\0\x24", 2), true};
  a.send(encode_key(ConsoleKey{"h", false}) + encode_key(alt_j));
  std::string f10 = encode_key(ConsoleKey{std::string("\0\x44", 2), false});
  b.send(f10.substr(0, 2));  // half a frame now, the rest later
  server.service(0);
  a.send(encode_key(alt_c));
  b.send(f10.substr(2));
  server.service(0);
  std::vector<std::string> texts;
  for (const ConsoleKey& k : server.keys()) texts.push_back(k.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"h", std::string("\0\x2e", 2), std::string("\0\x44", 2)}));
  EXPECT_EQ(server.peer_count(), 2u);
}

TEST(MonitorServer, BrokenOrGoneMonitorsAreDropped) {
  const std::string bad[] = {
      encode_frame(frame::kCells, "xyz"),            // a monitor sends only keys
      encode_frame(frame::kKey, std::string("\1a", 2)),
      std::string("\xff\xff" "K"),                     // a length past the limit
  };
  for (const std::string& bytes : bad) {
    MonitorServer server;
    MonitorEnd m;
    attach(server, m);
    m.send(bytes);
    server.service(0);
    EXPECT_EQ(server.peer_count(), 0u) << ::testing::PrintToString(bytes);
    EXPECT_TRUE(server.keys().empty());
  }
  MonitorServer server;
  MonitorEnd m;
  attach(server, m);
  ::close(m.fd);
  m.fd = -1;
  server.service(0);
  EXPECT_EQ(server.peer_count(), 0u);
}

TEST(MonitorServer, AMonitorThatStopsReadingNeverHoldsTheCallAndCatchesUpWhole) {
  MonitorServer server;
  MonitorEnd slow;
  attach(server, slow, 4096);
  Screen door, caller;
  // Far more than the socket and the queue hold; every publish returns.
  for (int i = 0; i < 400; ++i) {
    for (Cell& c : caller.cells) c = Cell{static_cast<uint8_t>('a' + i % 26), static_cast<uint8_t>(i)};
    server.publish(door, caller, i);
    server.service(i);
  }
  ASSERT_EQ(server.peer_count(), 1u);
  // It reads again: whatever it missed, it ends with the screen as it is.
  for (int round = 0; round < 200 && slow.screens.planes[1].cells != caller.cells; ++round) {
    slow.drain();
    server.service(500);
  }
  slow.drain();
  EXPECT_EQ(slow.screens.planes[1].cells, caller.cells);
  EXPECT_FALSE(slow.broken);
}

TEST(MonitorServer, AMonitorTooFarBehindIsDropped) {
  MonitorServer server;
  MonitorEnd deaf;
  attach(server, deaf, 4096);
  Screen door, caller;
  for (int i = 0; i < 100; ++i) {
    caller.at(1, 1).ch = static_cast<uint8_t>(i);
    for (Cell& c : door.cells) c.attr = static_cast<uint8_t>(i);
    server.publish(door, caller, 0);
  }
  server.service(MonitorServer::kStaleLimitMs);
  EXPECT_EQ(server.peer_count(), 1u);
  server.service(MonitorServer::kStaleLimitMs + 1);
  EXPECT_EQ(server.peer_count(), 0u);
}

class MonitorSocket : public ::testing::Test {
 protected:
  int connect_to(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  testing::ScratchDir scratch_;
  std::string dir_ = scratch_.path("run");
};

TEST_F(MonitorSocket, ServesInAPrivateDirectoryAndRemovesTheSocket) {
  std::string why;
  {
    MonitorServer server;
    ASSERT_EQ(server.listen(dir_, "3", &why), MonitorServer::Outcome::kServing) << why;
    struct stat st {};
    ASSERT_EQ(stat(dir_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((dir_ + "/3").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The same user attaches through the socket.
    MonitorEnd m;
    m.fd = connect_to(dir_ + "/3");
    ASSERT_GE(m.fd, 0);
    pollfd p{server.wait_fd(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 5000), 1);
    server.service(0);
    EXPECT_EQ(server.peer_count(), 1u);
    // A second call on the same node finds it live.
    MonitorServer other;
    EXPECT_EQ(other.listen(dir_, "3", &why), MonitorServer::Outcome::kBusy);
  }
  EXPECT_NE(access((dir_ + "/3").c_str(), F_OK), 0);
}

TEST_F(MonitorSocket, AStaleSocketIsReplacedAndAnythingElseLeftAlone) {
  std::string why;
  {
    MonitorServer gone;
    ASSERT_EQ(gone.listen(dir_, "5", &why), MonitorServer::Outcome::kServing);
    // A call killed outright leaves its socket: here, closed without removal.
    int fd = ::open((dir_ + "/6").c_str(), O_CREAT | O_WRONLY, 0600);
    ::close(fd);
    std::string copy = dir_ + "/5.kept";
    ASSERT_EQ(link((dir_ + "/5").c_str(), copy.c_str()), 0);
  }
  ASSERT_EQ(rename((dir_ + "/5.kept").c_str(), (dir_ + "/5").c_str()), 0);
  MonitorServer server;
  EXPECT_EQ(server.listen(dir_, "5", &why), MonitorServer::Outcome::kServing) << why;
  MonitorServer on_a_file;
  EXPECT_EQ(on_a_file.listen(dir_, "6", &why), MonitorServer::Outcome::kTaken);
  EXPECT_EQ(access((dir_ + "/6").c_str(), F_OK), 0);
}

TEST(MonitorNames, NodeNamesAndTheNameOfASecondCall) {
  EXPECT_EQ(monitor_socket_name(4, 999, false), "4");
  EXPECT_EQ(monitor_socket_name(4, 999, true), "4-999");
}

}  // namespace
}  // namespace zarn
