#include "monitor/monitor_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "monitor/console_monitor.h"
#include "monitor/test_support.h"
#include "testing/other_user.h"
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
  server.set_info([] { return MonitorInfo{0, "", "Joe Caller", 42, "menu", "cp437"}; });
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

// A socket at `path` that nobody listens on: what a killed call leaves.
void dead_socket(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << path;
  ::close(fd);
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A process id that no process has: a child that has ended and been reaped.
int gone_pid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return static_cast<int>(pid);
}

// Another user could plant or remove the call's socket in any of these, so
// the call serves no monitor and says why; nothing is made in them.
TEST_F(MonitorSocket, ARunDirectoryOthersCouldWriteOrALinkIsRefused) {
  std::string real = scratch_.path("real");
  ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* why;
  } cases[] = {
      {"link", [&](const std::string& d) { ASSERT_EQ(symlink(real.c_str(), d.c_str()), 0); }, "is a symbolic link"},
      {"link/", [&](const std::string& d) { ASSERT_EQ(symlink(real.c_str(), scratch_.path("link2").c_str()), 0); (void)d; },
       "is a symbolic link"},
      {"group", [](const std::string& d) { ASSERT_EQ(mkdir(d.c_str(), 0700), 0); chmod(d.c_str(), 0770); },
       "group or others may write to it"},
      {"others", [](const std::string& d) { ASSERT_EQ(mkdir(d.c_str(), 0700), 0); chmod(d.c_str(), 0703); },
       "group or others may write to it"},
      {"sticky", [](const std::string& d) { ASSERT_EQ(mkdir(d.c_str(), 0700), 0); chmod(d.c_str(), 01777); },
       "group or others may write to it"},
      {"file", [](const std::string& d) { ::close(::open(d.c_str(), O_CREAT | O_WRONLY, 0600)); }, "not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = std::string(c.name) == "link/" ? scratch_.path("link2") + "/" : scratch_.path(c.name);
    c.make(dir);
    MonitorServer server;
    std::string why;
    EXPECT_EQ(server.listen(dir, "1", &why), MonitorServer::Outcome::kFailed);
    EXPECT_EQ(why, dir + ": " + c.why);
    EXPECT_FALSE(exists(real + "/1"));
    EXPECT_FALSE(exists(scratch_.path(c.name) + "/1"));
  }
}

TEST_F(MonitorSocket, ARunDirectoryOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a directory to another user";
  ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
  ASSERT_EQ(chown(dir_.c_str(), testing::kNobodyId, testing::kNobodyId), 0);
  MonitorServer server;
  std::string why;
  EXPECT_EQ(server.listen(dir_, "1", &why), MonitorServer::Outcome::kFailed);
  EXPECT_EQ(why, dir_ + ": belongs to another user");
}

TEST_F(MonitorSocket, ARunDirectoryMadeHereIsPrivateWhateverTheUmask) {
  mode_t old = ::umask(0277);  // would leave 0500: no room for a socket
  MonitorServer server;
  std::string why;
  auto outcome = server.listen(dir_, "1", &why);
  ::umask(old);
  ASSERT_EQ(outcome, MonitorServer::Outcome::kServing) << why;
  struct stat st {};
  ASSERT_EQ(stat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(MonitorSocket, OnlyADeadSocketOfThisUserIsReplaced) {
  ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
  std::string why;
  MonitorServer live;
  ASSERT_EQ(live.listen(dir_, "1", &why), MonitorServer::Outcome::kServing) << why;
  MonitorServer second;
  EXPECT_EQ(second.listen(dir_, "1", &why), MonitorServer::Outcome::kBusy);
  ASSERT_EQ(mkdir((dir_ + "/2").c_str(), 0700), 0);  // not a socket
  MonitorServer on_a_dir;
  EXPECT_EQ(on_a_dir.listen(dir_, "2", &why), MonitorServer::Outcome::kTaken);
  EXPECT_TRUE(exists(dir_ + "/2"));
  if (geteuid() == 0) {
    // A dead socket, but another user's: it stays, whoever it belongs to.
    dead_socket(dir_ + "/3");
    ASSERT_EQ(lchown((dir_ + "/3").c_str(), testing::kNobodyId, testing::kNobodyId), 0);
    struct stat before {};
    ASSERT_EQ(lstat((dir_ + "/3").c_str(), &before), 0);
    MonitorServer on_theirs;
    EXPECT_EQ(on_theirs.listen(dir_, "3", &why), MonitorServer::Outcome::kTaken);
    struct stat after {};
    ASSERT_EQ(lstat((dir_ + "/3").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
}

// A killed second call leaves "node-pid"; the next call removes it when the
// process is gone and nobody answers, and nothing else.
TEST_F(MonitorSocket, DeadSecondCallSocketsAreRemoved) {
  ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
  const std::string dead = dir_ + "/4-" + std::to_string(gone_pid());
  const std::string mine = dir_ + "/4-" + std::to_string(getpid());  // bound, not yet listening
  const std::string plain = dir_ + "/5";
  dead_socket(dead);
  dead_socket(mine);
  dead_socket(plain);  // a node's own name is replaced by the next call on it, not here
  std::string theirs;
  if (geteuid() == 0) {
    theirs = dir_ + "/6-" + std::to_string(gone_pid());
    dead_socket(theirs);
    ASSERT_EQ(lchown(theirs.c_str(), testing::kNobodyId, testing::kNobodyId), 0);
  }
  MonitorServer server;
  std::string why;
  ASSERT_EQ(server.listen(dir_, "1", &why), MonitorServer::Outcome::kServing) << why;
  EXPECT_FALSE(exists(dead));
  EXPECT_TRUE(exists(mine));
  EXPECT_TRUE(exists(plain));
  if (!theirs.empty()) {
    EXPECT_TRUE(exists(theirs));
  }
}

// A call whose listen backlog is full (stopped, say) is given up on within
// the bound instead of holding the monitor for ever.
TEST_F(MonitorSocket, AConnectToAFullBacklogEndsWithinItsBound) {
  ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
  std::string path = dir_ + "/1";
  testing::FullBacklog stopped(path);
  ASSERT_TRUE(stopped.bound);
  ASSERT_FALSE(stopped.queued.empty());
  UniqueFd fd;
  EXPECT_EQ(connect_monitor_socket(path, 0, &fd), SocketAnswer::kAnswers);  // alive, but
  EXPECT_FALSE(fd);                                                          // not reached
  EXPECT_EQ(connect_monitor_socket(path, 100, &fd), SocketAnswer::kTimedOut);
  stopped.listener.reset();
  EXPECT_EQ(connect_monitor_socket(path, 100, &fd), SocketAnswer::kNobody);
  ::unlink(path.c_str());
  EXPECT_EQ(connect_monitor_socket(path, 100, &fd), SocketAnswer::kGone);
}

std::string key_frames(int n) {
  std::string bytes;
  for (int i = 0; i < n; ++i) bytes += encode_key(ConsoleKey{std::string(1, static_cast<char>('a' + i % 26)), false});
  return bytes;
}

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

// A flooding monitor fills the key queue and then its own socket: the call
// stops reading it (its wait sleeps) until the door has taken the keys,
// and no key is lost or reordered on the way.
TEST(MonitorServer, AFullKeyQueuePushesBackOnTheSocketNotTheCpu) {
  MonitorServer server;
  MonitorEnd m, quiet;
  attach(server, m);
  const int sent = 3 * static_cast<int>(MonitorServer::kMaxKeys) + 7;
  m.send(key_frames(sent));
  server.service(0);
  EXPECT_EQ(server.keys().size(), MonitorServer::kMaxKeys);
  for (int i = 0; i < 3; ++i) server.service(0);
  EXPECT_EQ(server.keys().size(), MonitorServer::kMaxKeys);
  // The door's wait would sleep: nothing is readable that the call will read.
  EXPECT_FALSE(readable(server.wait_fd()));
  // A monitor attaching meanwhile is served its screen, and held back too.
  attach(server, quiet);
  quiet.send(encode_key(ConsoleKey{"#", false}));
  EXPECT_FALSE(readable(server.wait_fd()));
  std::string got;
  for (int round = 0; round < 100 && static_cast<int>(got.size()) < sent + 1; ++round) {
    for (const ConsoleKey& k : server.keys()) got += k.text;
    server.keys().clear();
    server.service(0);
  }
  ASSERT_EQ(got.size(), static_cast<size_t>(sent + 1));
  std::string expected;
  for (int i = 0; i < sent; ++i) expected += static_cast<char>('a' + i % 26);
  // The quiet monitor's one key comes in between, the flood's stay in order.
  size_t hash = got.find('#');
  ASSERT_NE(hash, std::string::npos);
  EXPECT_EQ(got.erase(hash, 1), expected);
  EXPECT_EQ(server.peer_count(), 2u);
  // A monitor that hangs up while held back is let go.
  m.send(key_frames(2 * static_cast<int>(MonitorServer::kMaxKeys)));
  server.service(0);
  ASSERT_EQ(server.keys().size(), MonitorServer::kMaxKeys);
  ::close(m.fd);
  m.fd = -1;
  for (int i = 0; i < 3 && server.peer_count() == 2; ++i) server.service(0);
  EXPECT_EQ(server.peer_count(), 1u);
}

// While the sysop is in the shell, every monitor is told (the info again,
// after the last screen) and the keys sent meanwhile go nowhere.
TEST(MonitorServer, InTheShellTheMonitorsAreToldAndTheirKeysDropped) {
  MonitorServer server;
  std::string activity = "menu";
  server.set_info([&] { return MonitorInfo{0, "", "Joe Caller", 42, activity, "cp437"}; });
  server.publish(screen_with('d'), screen_with('c'), 0);
  MonitorEnd before, during;
  attach(server, before);
  before.drain();
  ASSERT_EQ(before.infos.size(), 1u);
  before.send(encode_key(ConsoleKey{"x", false}));
  server.service(0);
  activity = "shell";
  server.set_away(true);
  EXPECT_TRUE(server.keys().empty());  // typed before: the door is not there to take them
  before.drain();
  ASSERT_EQ(before.infos.size(), 2u);
  EXPECT_EQ(before.infos[1].activity, "shell");
  attach(server, during);
  during.drain();
  ASSERT_EQ(during.infos.size(), 2u);  // before and after the screen
  EXPECT_EQ(during.shows, 1);
  EXPECT_EQ(during.infos[1].activity, "shell");
  during.send(encode_key(ConsoleKey{"y", false}));
  server.service(0);
  EXPECT_TRUE(server.keys().empty());
  server.set_away(false);
  during.send(encode_key(ConsoleKey{"z", false}));
  server.service(0);
  ASSERT_EQ(server.keys().size(), 1u);
  EXPECT_EQ(server.keys().front().text, "z");
}

}  // namespace
}  // namespace zarn
