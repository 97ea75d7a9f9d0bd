#include "platform/lines/line_fd.h"

#include "platform/process/signals.h"

namespace zarn {

FdLine::FdLine(int read_fd, int write_fd, LinkLimits limits)
    : read_fd_(read_fd), write_fd_(write_fd), link_(read_fd, write_fd, limits) {}

void FdLine::comm_send_string(std::string_view bytes) {
  if (closed_) return;
  if (hangup_signalled()) link_.mark_lost();
  link_.send(bytes);
}

bool FdLine::comm_data_waiting() { return !closed_ && link_.has_input(); }

uint8_t FdLine::comm_read_byte() { return closed_ ? 0 : link_.take(); }

bool FdLine::comm_carrier_lost() {
  if (closed_) return link_.lost();
  if (hangup_signalled()) link_.mark_lost();
  if (!link_.lost()) {
    link_.drain();
    link_.poll_hangup();
  }
  if (!link_.lost() && carrier_dropped()) link_.mark_lost();
  return link_.lost();
}

void FdLine::comm_purge_input() {
  if (closed_) return;
  purge_device();
  link_.purge();
}

void FdLine::flush() {
  if (!closed_) link_.flush();
}

int FdLine::wait_fd() const { return closed_ || link_.lost() ? -1 : read_fd_; }

}  // namespace zarn
