#include "monitor/console_monitor.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>

namespace zarn {
namespace {

/// A terminal console with queued keys and a pipe for its key descriptor.
class QueueConsole : public NullConsole {
 public:
  QueueConsole() { EXPECT_EQ(pipe(pipe_), 0); }
  ~QueueConsole() override {
    ::close(pipe_[0]);
    ::close(pipe_[1]);
  }
  bool available() const override { return true; }
  std::optional<ConsoleKey> peek_key() override {
    if (keys.empty()) return std::nullopt;
    return keys.front();
  }
  std::optional<ConsoleKey> take_key() override {
    auto k = peek_key();
    if (k) keys.pop_front();
    return k;
  }
  void show_view(const Screen& s, const Screen& c) override {
    shown = s;
    caller = c;
  }
  int wait_fd() const override { return pipe_[0]; }
  void ring() { ASSERT_EQ(::write(pipe_[1], "x", 1), 1); }
  std::deque<ConsoleKey> keys;
  Screen shown, caller;

 private:
  int pipe_[2];
};

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

TEST(MonitorConsole, BothShowAndBothTypeTheTerminalFirst) {
  auto inner = std::make_unique<QueueConsole>();
  QueueConsole* term = inner.get();
  MonitorConsole console(std::move(inner), nullptr);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  console.server().add_peer(UniqueFd(sv[1]));
  int wait = console.wait_fd();
  EXPECT_FALSE(readable(wait));
  const ConsoleKey f10{std::string("\0\x44", 2), false};
  std::string keys = encode_key(ConsoleKey{"m", false}) + encode_key(f10);
  ASSERT_EQ(::send(sv[0], keys.data(), keys.size(), 0), static_cast<ssize_t>(keys.size()));
  EXPECT_TRUE(readable(wait));  // the door's one wait wakes for a monitor key
  term->keys.push_back(ConsoleKey{"t", false});
  EXPECT_TRUE(console.take_f10());  // the monitor's F10, ahead of the keys
  EXPECT_EQ(console.take_key()->text, "t");
  EXPECT_EQ(console.peek_key()->text, "m");
  EXPECT_EQ(console.take_key()->text, "m");
  EXPECT_FALSE(console.take_key());
  EXPECT_FALSE(readable(wait));
  term->ring();
  EXPECT_TRUE(readable(wait));  // and for the terminal's keys
  Screen door, caller;
  caller.at(25, 80) = Cell{'z', 7};
  console.show_view(door, caller);
  EXPECT_EQ(term->caller.at(25, 80), (Cell{'z', 7}));
  ::close(sv[0]);
}

// In the shell the terminal is the shell's: its keys do not wake the
// serving (which would spin), a monitor's do, and the door gets the
// terminal back in its wait afterwards.
TEST(MonitorConsole, InTheShellOnlyTheMonitorsWakeTheServing) {
  auto inner = std::make_unique<QueueConsole>();
  QueueConsole* term = inner.get();
  MonitorConsole console(std::move(inner), nullptr);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  console.server().add_peer(UniqueFd(sv[1]));
  int wait = console.wait_fd();
  console.begin_shell();
  term->ring();
  EXPECT_FALSE(readable(console.server().wait_fd()));
  std::string key = encode_key(ConsoleKey{"m", false});
  ASSERT_EQ(::send(sv[0], key.data(), key.size(), 0), static_cast<ssize_t>(key.size()));
  EXPECT_TRUE(readable(console.server().wait_fd()));
  console.serve_in_shell();
  EXPECT_FALSE(readable(console.server().wait_fd()));
  console.end_shell();
  EXPECT_FALSE(console.take_key());  // typed at the monitor during the shell
  EXPECT_EQ(console.wait_fd(), wait);
  EXPECT_TRUE(readable(wait));  // the terminal's key, for the door again
  ::close(sv[0]);
}

}  // namespace
}  // namespace zarn
