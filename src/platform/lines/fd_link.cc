#include "platform/lines/fd_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/process/clock_real.h"
#include "platform/process/signals.h"

namespace zarn {
namespace {

constexpr size_t kReadChunk = 4096;
// A purge reads at most this much, so a caller who never stops sending
// cannot keep the door in it.
constexpr size_t kPurgeLimit = 1024 * 1024;
// While output waits, the carrier is looked at again this often.
constexpr int kRecheckMs = 1000;
constexpr short kDeadEvents = POLLHUP | POLLERR | POLLNVAL | POLLRDHUP;

}  // namespace

bool is_socket_fd(int fd) {
  struct stat st {};
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

FdLink::FdLink(int read_fd, int write_fd, LinkLimits limits) : read_fd_(read_fd), write_fd_(write_fd), limits_(limits) {
  if (limits_.rx_cap == 0) limits_.rx_cap = 1;
  if (limits_.tx_cap == 0) limits_.tx_cap = 1;
  if (read_fd_ < 0 || write_fd_ < 0) {
    lost_ = true;
    read_closed_ = true;
    return;
  }
  read_is_tty_ = isatty(read_fd_) == 1;
  write_is_socket_ = is_socket_fd(write_fd_);
}

void FdLink::mark_lost() {
  lost_ = true;
  tx_.clear();
}

void FdLink::append_input(std::string_view raw) {
  if (rx_head_ > 0 && rx_head_ >= rx_.size() / 2) {
    rx_.erase(0, rx_head_);
    rx_head_ = 0;
  }
  if (telnet_) {
    telnet_->decode(raw, rx_);
  } else {
    rx_.append(raw);
  }
}

void FdLink::drain() {
  char buf[kReadChunk];
  while (!read_closed_) {
    size_t room = limits_.rx_cap > input_buffered() ? limits_.rx_cap - input_buffered() : 0;
    if (room == 0) return;
    // Telnet decoding never makes more bytes than it reads, so the cap holds.
    ssize_t n = ::read(read_fd_, buf, std::min(room, sizeof buf));
    if (n > 0) {
      append_input(std::string_view(buf, static_cast<size_t>(n)));
      continue;
    }
    if (n == 0) {
      // A terminal without a byte may answer 0 (no minimum count set); only
      // a hang-up makes that an end.
      if (read_is_tty_) {
        poll_hangup();
        if (lost_) read_closed_ = true;
        return;
      }
      read_closed_ = true;
      mark_lost();
      return;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    read_closed_ = true;  // reset, I/O error on a hung-up terminal, ...
    mark_lost();
    return;
  }
}

void FdLink::poll_hangup() {
  if (read_fd_ < 0) return;
  pollfd fds[2] = {{read_fd_, POLLRDHUP, 0}, {write_fd_, 0, 0}};
  nfds_t n = write_fd_ == read_fd_ ? 1 : 2;
  if (poll(fds, n, 0) <= 0) return;
  for (nfds_t i = 0; i < n; ++i) {
    if (fds[i].revents & kDeadEvents) mark_lost();
  }
}

bool FdLink::has_input() {
  if (input_buffered() == 0) drain();
  return input_buffered() > 0;
}

uint8_t FdLink::take() {
  if (input_buffered() == 0) return 0;
  uint8_t b = static_cast<uint8_t>(rx_[rx_head_++]);
  if (rx_head_ == rx_.size()) {
    rx_.clear();
    rx_head_ = 0;
  }
  return b;
}

void FdLink::purge() {
  rx_.clear();
  rx_head_ = 0;
  size_t dropped = 0;
  while (dropped < kPurgeLimit && !read_closed_) {
    drain();
    if (input_buffered() == 0) break;
    dropped += input_buffered();
    rx_.clear();
    rx_head_ = 0;
  }
}

void FdLink::send(std::string_view bytes) {
  if (lost_) return;
  std::string escaped;
  if (telnet_) {
    escaped = telnet_encode(bytes);
    bytes = escaped;
  }
  while (!bytes.empty() && !lost_) {
    size_t room = limits_.tx_cap > tx_.size() ? limits_.tx_cap - tx_.size() : 0;
    size_t part = std::min(room, bytes.size());
    tx_.append(bytes.substr(0, part));
    bytes.remove_prefix(part);
    if (tx_.size() >= limits_.tx_cap) flush();
  }
}

bool FdLink::carrier_present() {
  if (hangup_signalled()) return false;
  return !carrier_test_ || carrier_test_();
}

bool FdLink::wait_for_room(int timeout_ms) {
  bool can_read = !read_closed_ && input_buffered() < limits_.rx_cap;
  short read_events = POLLRDHUP | (can_read ? POLLIN : 0);
  pollfd fds[2];
  nfds_t n;
  if (read_fd_ == write_fd_) {
    fds[0] = {write_fd_, static_cast<short>(POLLOUT | read_events), 0};
    n = 1;
  } else {
    fds[0] = {write_fd_, POLLOUT, 0};
    fds[1] = {read_fd_, read_events, 0};
    n = 2;
  }
  if (poll(fds, n, timeout_ms) <= 0) return true;  // timeout or a signal: look again
  for (nfds_t i = 0; i < n; ++i) {
    if (fds[i].revents & kDeadEvents) {
      // The caller's side is gone; keep what already arrived for reading.
      if (fds[i].fd == read_fd_ && can_read) drain();
      mark_lost();
      return false;
    }
  }
  // The caller may be waiting for us to read before it reads; take its
  // bytes so neither side blocks the other. The read side is the last entry.
  if (can_read && (fds[n - 1].revents & POLLIN)) drain();
  return !lost_;
}

void FdLink::flush() {
  if (lost_ || !carrier_present()) {
    mark_lost();
    return;
  }
  size_t done = 0;
  int64_t last_progress = monotonic_ms();
  while (done < tx_.size()) {
    const char* p = tx_.data() + done;
    size_t len = tx_.size() - done;
    ssize_t n = write_is_socket_ ? ::send(write_fd_, p, len, MSG_NOSIGNAL) : ::write(write_fd_, p, len);
    if (n > 0) {
      done += static_cast<size_t>(n);
      last_progress = monotonic_ms();
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (hangup_signalled()) break;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int64_t left = limits_.stall_ms - (monotonic_ms() - last_progress);
      if (left <= 0 || !carrier_present()) break;
      if (!wait_for_room(static_cast<int>(std::min<int64_t>(left, kRecheckMs)))) return;
      continue;
    }
    break;  // EPIPE, ECONNRESET, EIO: the caller is gone
  }
  if (done < tx_.size()) {
    mark_lost();
    return;
  }
  tx_.clear();
}

}  // namespace zarn
