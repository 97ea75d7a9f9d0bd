#include "platform/lines/line_stream.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/process/signals.h"

namespace zarn {
namespace {

// Lets go of the connection behind `fd` while keeping the number taken, so
// a later open cannot land on standard output by accident.
void release_descriptor(int fd) {
  UniqueFd null_fd(open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null_fd) {
    close(fd);
    return;
  }
  if (null_fd.get() == fd) {
    null_fd.release();  // the number was free: /dev/null now holds it
    return;
  }
  dup2(null_fd.get(), fd);
}

// A socket is shut down for the BBS's copy too: that is the hang-up. A pipe
// or terminal can only be let go of; the far end then sees the end.
void hang_up_descriptor(int fd) {
  if (is_socket_fd(fd)) {
    shutdown(fd, SHUT_RDWR);
  } else {
    release_descriptor(fd);
  }
}

// A terminal handed over may be a serial port the BBS opened: dropping DTR
// is what hangs its modem up. A pseudo-terminal has no modem lines and
// refuses, which changes nothing.
void drop_dtr(int fd) {
  if (isatty(fd) != 1) return;
  int bits = TIOCM_DTR;
  ioctl(fd, TIOCMBIC, &bits);
}

// The descriptor's flag word, or -1 when it is not open.
int flags_of(int fd) { return fd >= 0 ? fcntl(fd, F_GETFL) : -1; }

}  // namespace

StreamLine::StreamLine(int read_fd, int write_fd, bool telnet, LinkLimits limits)
    // Both flag words are taken before either is changed: descriptors 0 and
    // 1 often share one open file.
    : StreamLine(read_fd, flags_of(read_fd), write_fd, flags_of(write_fd), telnet, limits) {}

StreamLine::StreamLine(int read_fd, int read_flags, int write_fd, int write_flags, bool telnet, LinkLimits limits)
    : FdLine(read_flags >= 0 ? read_fd : -1, write_flags >= 0 ? write_fd : -1, limits) {
  if (!valid()) return;  // not open: a dead line, nothing to put back
  read_flags_ = read_flags;
  write_flags_ = write_flags;
  if (telnet) link_.enable_telnet();
  // A terminal in its default line mode would echo, wait for Enter and turn
  // CR into LF: the door reads keys, so it takes the terminal raw.
  read_modes_ = std::make_unique<TtyModes>(read_fd_);
  if (read_modes_->held()) read_modes_->apply(handed_over_raw(read_modes_->found()));
  if (!same_device(device_of_fd(read_fd_), device_of_fd(write_fd_))) {
    write_modes_ = std::make_unique<TtyModes>(write_fd_);
    if (write_modes_->held()) write_modes_->apply(handed_over_raw(write_modes_->found()));
  }
  set_fatal_flags_restore(0, read_fd_, read_flags_);
  if (write_fd_ != read_fd_) set_fatal_flags_restore(1, write_fd_, write_flags_);
  fcntl(read_fd_, F_SETFL, read_flags_ | O_NONBLOCK);
  if (write_fd_ != read_fd_) fcntl(write_fd_, F_SETFL, write_flags_ | O_NONBLOCK);
}

StreamLine::~StreamLine() { comm_close(); }

void StreamLine::restore_modes() {
  if (read_modes_) read_modes_->restore();
  if (write_modes_) write_modes_->restore();
  if (read_flags_ >= 0) {
    set_fatal_flags_restore(0, -1, 0);
    set_fatal_flags_restore(1, -1, 0);
    fcntl(read_fd_, F_SETFL, read_flags_);
  }
  if (write_flags_ >= 0 && write_fd_ != read_fd_) fcntl(write_fd_, F_SETFL, write_flags_);
  read_flags_ = write_flags_ = -1;
}

void StreamLine::hang_up() {
  link_.flush();
  drop_dtr(write_fd_);
  if (read_fd_ != write_fd_) drop_dtr(read_fd_);
  // The BBS shares these descriptors: give them back blocking and in their
  // modes as found before letting go of them.
  restore_modes();
  hang_up_descriptor(write_fd_);
  if (read_fd_ != write_fd_) hang_up_descriptor(read_fd_);
  link_.stop_reading();
  link_.mark_lost();
  shut_ = true;
}

void StreamLine::comm_set_dtr(bool raise) {
  // A connection once shut down cannot be raised again.
  if (raise || closed_ || shut_ || !valid()) return;
  hang_up();
}

void StreamLine::comm_close() {
  if (closed_) return;
  link_.flush();
  restore_modes();
  link_.stop_reading();
  closed_ = true;
  owned_.reset();
}

}  // namespace zarn
