#include "platform/line_serial.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/signals.h"

namespace zarn {
namespace {

// Opens the device without waiting for carrier and without making it the
// controlling terminal; -1 unless it is a terminal whose modes were read.
int open_device(const std::string& path, termios* saved) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (tcgetattr(fd, saved) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

termios raw_modes(termios t, int flow) {
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                 IXANY | INPCK);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~(CSIZE | PARENB | CLOCAL | HUPCL | CRTSCTS);
  t.c_cflag |= CS8 | CREAD;  // CLOCAL off: carrier detect is honoured
  if (flow == 1 || flow >= 3) t.c_iflag |= IXON | IXOFF;
  if (flow >= 2) t.c_cflag |= CRTSCTS;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

}  // namespace

SerialLine::SerialLine(const std::string& path, int flow, LinkLimits limits)
    : fd_(open_device(path, &saved_)), link_(fd_, fd_, limits) {
  if (fd_ < 0) return;
  termios t = raw_modes(saved_, flow);
  tcsetattr(fd_, TCSANOW, &t);
  int up = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd_, TIOCMBIS, &up);
  int status = 0;
  modem_lines_ = ioctl(fd_, TIOCMGET, &status) == 0;
  link_.set_carrier_test([this] { return carrier_detect(); });
}

SerialLine::~SerialLine() { comm_close(); }

bool SerialLine::carrier_detect() {
  if (!modem_lines_) return true;
  int status = 0;
  if (ioctl(fd_, TIOCMGET, &status) != 0) return false;
  return (status & TIOCM_CD) != 0;
}

void SerialLine::comm_send_string(std::string_view bytes) {
  if (closed_) return;
  if (hangup_signalled()) link_.mark_lost();
  link_.send(bytes);
}

bool SerialLine::comm_data_waiting() { return !closed_ && link_.has_input(); }

uint8_t SerialLine::comm_read_byte() { return closed_ ? 0 : link_.take(); }

bool SerialLine::comm_carrier_lost() {
  if (closed_) return link_.lost();
  if (hangup_signalled()) link_.mark_lost();
  if (!link_.lost()) {
    link_.drain();
    link_.poll_hangup();
  }
  // With CLOCAL off the kernel hangs the device up when carrier drops, so
  // a loss is final here too.
  if (!link_.lost() && !carrier_detect()) link_.mark_lost();
  return link_.lost();
}

void SerialLine::comm_set_dtr(bool raise) {
  if (closed_ || fd_ < 0) return;
  if (!raise) link_.flush();
  int bits = TIOCM_DTR;
  int r = ioctl(fd_, raise ? TIOCMBIS : TIOCMBIC, &bits);
  // A device without modem lines cannot hang up; the call is over for the
  // door all the same.
  if (!raise && r != 0) link_.mark_lost();
}

void SerialLine::comm_purge_input() {
  if (closed_ || fd_ < 0) return;
  tcflush(fd_, TCIFLUSH);
  link_.purge();
}

void SerialLine::flush() {
  if (!closed_) link_.flush();
}

void SerialLine::comm_close() {
  if (closed_) return;
  closed_ = true;
  if (fd_ < 0) return;
  link_.flush();
  // Output stuck behind a dead carrier would make close() wait for it.
  if (link_.lost()) tcflush(fd_, TCOFLUSH);
  termios t = saved_;
  t.c_cflag &= ~HUPCL;
  tcsetattr(fd_, TCSANOW, &t);
  link_.stop_reading();
  close(fd_);
  fd_ = -1;
}

int SerialLine::wait_fd() const { return closed_ || link_.lost() ? -1 : fd_; }

}  // namespace zarn
