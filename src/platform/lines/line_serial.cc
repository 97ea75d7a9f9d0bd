#include "platform/lines/line_serial.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zarn {
namespace {

termios raw_modes(termios t, int flow) {
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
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

// The device opened without waiting for carrier and without making it the
// controlling terminal; on failure errno is still the open's.
UniqueFd open_device(const std::string& path) {
  return UniqueFd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
}

}  // namespace

SerialLine::SerialLine(const std::string& path, int flow, LinkLimits limits, std::string* err)
    : SerialLine(path, open_device(path), flow, limits, err) {}

SerialLine::SerialLine(const std::string& path, UniqueFd fd, int flow, LinkLimits limits, std::string* err)
    : FdLine(fd.get(), fd.get(), limits), device_(std::move(fd)), modes_(device_.get()) {
  if (!device_) {
    fail(err, os_error(path));
    return;
  }
  if (!modes_.held()) {  // not a terminal: a line that is lost from the start
    fail(err, path + ": not a terminal");
    device_.reset();
    read_fd_ = write_fd_ = -1;
    link_.mark_lost();
    link_.stop_reading();
    return;
  }
  modes_.apply(raw_modes(modes_.found(), flow));
  int up = TIOCM_DTR | TIOCM_RTS;
  ioctl(read_fd_, TIOCMBIS, &up);
  int status = 0;
  modem_lines_ = ioctl(read_fd_, TIOCMGET, &status) == 0;
  link_.set_carrier_test([this] { return carrier_detect(); });
}

SerialLine::~SerialLine() { comm_close(); }

bool SerialLine::carrier_detect() {
  // With CLOCAL off the kernel hangs the device up when carrier drops, so a
  // loss is final.
  if (!modem_lines_) return true;
  int status = 0;
  if (ioctl(read_fd_, TIOCMGET, &status) != 0) return false;
  return (status & TIOCM_CD) != 0;
}

void SerialLine::comm_set_dtr(bool raise) {
  if (closed_ || read_fd_ < 0) return;
  if (!raise) link_.flush();
  int bits = TIOCM_DTR;
  int r = ioctl(read_fd_, raise ? TIOCMBIS : TIOCMBIC, &bits);
  // A device without modem lines cannot hang up; the call is over for the
  // door all the same.
  if (!raise && r != 0) link_.mark_lost();
}

void SerialLine::purge_device() {
  if (read_fd_ >= 0) tcflush(read_fd_, TCIFLUSH);
}

void SerialLine::comm_close() {
  if (closed_) return;
  closed_ = true;
  if (read_fd_ < 0) return;
  link_.flush();
  // Output stuck behind a dead carrier would make close() wait for it.
  if (link_.lost()) tcflush(read_fd_, TCOFLUSH);
  modes_.restore();
  link_.stop_reading();
  device_.reset();
  read_fd_ = write_fd_ = -1;
}

}  // namespace zarn
