#pragma once
// Test helpers for the real lines: descriptor pairs that stand in for the
// BBS's end of a connection, and bounded reads and writes on them. Every
// wait here has a generous bound only so a fault fails instead of hanging.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/lines/line.h"

namespace zarn::testing {

constexpr int kPatienceMs = 10000;

/// A byte pattern whose every position is checkable.
inline std::string pattern(size_t n, unsigned seed = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251 + seed) & 0xff);
  return s;
}

/// Compares byte strings that may be long, naming only the first difference.
inline ::testing::AssertionResult same_bytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return ::testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size()
                                       << ", first difference at " << i;
}

inline bool wait_readable(int fd, int ms = kPatienceMs) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

/// Blocking-style write of everything, through poll on a non-blocking fd too.
inline bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, kPatienceMs) <= 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

/// Reads until `n` bytes came, end of file, or the patience ran out.
inline std::string read_n(int fd, size_t n) {
  std::string out;
  char buf[4096];
  while (out.size() < n && wait_readable(fd)) {
    ssize_t got = read(fd, buf, std::min(sizeof buf, n - out.size()));
    if (got <= 0) break;
    out.append(buf, static_cast<size_t>(got));
  }
  return out;
}

/// Reads what is there now, without waiting.
inline std::string read_now(int fd) {
  std::string out;
  char buf[4096];
  while (wait_readable(fd, 0)) {
    ssize_t got = read(fd, buf, sizeof buf);
    if (got <= 0) break;
    out.append(buf, static_cast<size_t>(got));
  }
  return out;
}

/// Reads `n` bytes from the line, sleeping on its descriptor between tries.
inline std::string line_read_n(Line& line, size_t n) {
  std::string out;
  int idle = 0;
  while (out.size() < n && idle < 100) {
    if (line.comm_data_waiting()) {
      out.push_back(static_cast<char>(line.comm_read_byte()));
      idle = 0;
      continue;
    }
    int fd = line.wait_fd();
    if (fd < 0) break;
    if (!wait_readable(fd, kPatienceMs / 100)) ++idle;
  }
  return out;
}

/// Two connected descriptors closed at the end of the test.
struct FdPair {
  int a = -1, b = -1;
  void close_a() {
    if (a >= 0) close(a);
    a = -1;
  }
  void close_b() {
    if (b >= 0) close(b);
    b = -1;
  }
  ~FdPair() {
    close_a();
    close_b();
  }
};

/// a: the door's end, b: the BBS's end.
inline void make_socketpair(FdPair& p) {
  int sv[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0) {
    p.a = sv[0];
    p.b = sv[1];
  }
}

/// a: read end, b: write end.
inline void make_pipe(FdPair& p) {
  int fds[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC) == 0) {
    p.a = fds[0];
    p.b = fds[1];
  }
}

inline int fd_flags(int fd) { return fcntl(fd, F_GETFL); }

/// The door ignores SIGPIPE (install_signal_handlers); tests that write into
/// closed pipes do the same, and a watchdog fails a hung test.
class LineFdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_pipe_ = signal(SIGPIPE, SIG_IGN);
    alarm(120);
  }
  void TearDown() override {
    alarm(0);
    signal(SIGPIPE, old_pipe_);
  }

 private:
  sighandler_t old_pipe_ = SIG_DFL;
};

}  // namespace zarn::testing
