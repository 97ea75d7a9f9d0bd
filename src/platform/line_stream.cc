#include "platform/line_stream.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/signals.h"

namespace zarn {
namespace {

// Lets go of the connection behind `fd` while keeping the number taken, so
// a later open cannot land on standard output by accident.
void release_descriptor(int fd) {
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) {
    close(fd);
    return;
  }
  if (null_fd != fd) {
    dup2(null_fd, fd);
    close(null_fd);
  }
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

}  // namespace

StreamLine::StreamLine(int read_fd, int write_fd, bool telnet, LinkLimits limits)
    : read_fd_(read_fd),
      write_fd_(write_fd),
      // Both flag words are taken before either is changed: descriptors 0
      // and 1 often share one open file.
      read_flags_(read_fd >= 0 ? fcntl(read_fd, F_GETFL) : -1),
      write_flags_(write_fd >= 0 ? fcntl(write_fd, F_GETFL) : -1),
      link_(read_flags_ < 0 || write_flags_ < 0 ? -1 : read_fd,
            read_flags_ < 0 || write_flags_ < 0 ? -1 : write_fd, limits) {
  if (read_flags_ < 0 || write_flags_ < 0) {
    read_flags_ = write_flags_ = -1;  // not open: a dead line, nothing to put back
    return;
  }
  valid_ = true;
  if (telnet) link_.enable_telnet();
  set_fatal_flags_restore(0, read_fd_, read_flags_);
  if (write_fd_ != read_fd_) set_fatal_flags_restore(1, write_fd_, write_flags_);
  fcntl(read_fd_, F_SETFL, read_flags_ | O_NONBLOCK);
  if (write_fd_ != read_fd_) fcntl(write_fd_, F_SETFL, write_flags_ | O_NONBLOCK);
}

StreamLine::~StreamLine() { comm_close(); }

void StreamLine::restore_flags() {
  if (read_flags_ >= 0) {
    set_fatal_flags_restore(0, -1, 0);
    set_fatal_flags_restore(1, -1, 0);
  }
  if (read_flags_ >= 0) fcntl(read_fd_, F_SETFL, read_flags_);
  if (write_flags_ >= 0 && write_fd_ != read_fd_) fcntl(write_fd_, F_SETFL, write_flags_);
  read_flags_ = write_flags_ = -1;
}

void StreamLine::comm_send_string(std::string_view bytes) {
  if (closed_) return;
  if (hangup_signalled()) link_.mark_lost();
  link_.send(bytes);
}

bool StreamLine::comm_data_waiting() { return !closed_ && link_.has_input(); }

uint8_t StreamLine::comm_read_byte() { return closed_ ? 0 : link_.take(); }

bool StreamLine::comm_carrier_lost() {
  if (closed_) return link_.lost();
  if (hangup_signalled()) link_.mark_lost();
  if (!link_.lost()) {
    link_.drain();
    link_.poll_hangup();
  }
  return link_.lost();
}

void StreamLine::hang_up() {
  link_.flush();
  // The BBS shares these descriptors: give them back blocking as found
  // before letting go of them.
  restore_flags();
  hang_up_descriptor(write_fd_);
  if (read_fd_ != write_fd_) hang_up_descriptor(read_fd_);
  link_.stop_reading();
  link_.mark_lost();
  shut_ = true;
}

void StreamLine::comm_set_dtr(bool raise) {
  // A connection once shut down cannot be raised again.
  if (raise || closed_ || shut_ || !valid_) return;
  hang_up();
}

void StreamLine::comm_purge_input() {
  if (!closed_) link_.purge();
}

void StreamLine::flush() {
  if (!closed_) link_.flush();
}

void StreamLine::comm_close() {
  if (closed_) return;
  link_.flush();
  restore_flags();
  link_.stop_reading();
  closed_ = true;
}

int StreamLine::wait_fd() const { return closed_ || link_.lost() ? -1 : read_fd_; }

}  // namespace zarn
