#include "platform/lines/tty_modes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>

#include "platform/unique_fd.h"

namespace zarn {
namespace {

// A line holds at most two terminals (standard input and output on two
// devices); a spare slot costs nothing.
constexpr int kSlots = 4;
std::atomic<int> g_fd[kSlots] = {-1, -1, -1, -1};
termios g_modes[kSlots];

int take_slot(int fd, const termios& modes) {
  for (int i = 0; i < kSlots; ++i) {
    int expected = -1;
    // The modes are written before the slot is published with its number.
    if (g_fd[i].load() != -1) continue;
    g_modes[i] = modes;
    if (g_fd[i].compare_exchange_strong(expected, fd)) return i;
  }
  return -1;
}

// Sets modes without the door being stopped by SIGTTOU when it is not in the
// terminal's foreground (a BBS may start it so). Only calls that are safe in
// a signal handler: the fatal-signal restore uses it too.
void set_modes_quietly(int fd, const termios& modes) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &old);
  tcsetattr(fd, TCSANOW, &modes);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

DeviceId device_of(const struct stat& st) {
  DeviceId d;
  d.valid = true;
  d.character = S_ISCHR(st.st_mode);
  d.dev = st.st_dev;
  d.ino = st.st_ino;
  d.rdev = st.st_rdev;
  return d;
}

}  // namespace

DeviceId device_of_fd(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return {};
  DeviceId d = device_of(st);
  // /dev/tty (and /dev/console) stand for another terminal: the terminal
  // itself tells which device it really is.
  unsigned int real = 0;
  if (d.character && isatty(fd) == 1 && ioctl(fd, TIOCGDEV, &real) == 0) d.rdev = real;
  return d;
}

DeviceId device_of_path(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return {};
  DeviceId d = device_of(st);
  if (d.character && major(d.rdev) == 5 && minor(d.rdev) <= 1) {
    // /dev/tty or /dev/console, which stand for another terminal: open it
    // (without waiting for carrier or taking it as the controlling
    // terminal) to learn the real device.
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd) d = device_of_fd(fd.get());
  }
  return d;
}

bool same_device(const DeviceId& a, const DeviceId& b) {
  if (!a.valid || !b.valid || a.character != b.character) return false;
  if (a.character) return a.rdev == b.rdev;
  return a.dev == b.dev && a.ino == b.ino;
}

bool any_same_device(const DeviceId& dev, const std::vector<DeviceId>& list) {
  for (const DeviceId& d : list) {
    if (same_device(dev, d)) return true;
  }
  return false;
}

termios handed_over_raw(termios t) {
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
#ifdef IUCLC
  t.c_iflag &= ~IUCLC;
#endif
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

TtyModes::TtyModes(int fd) : fd_(fd) {
  if (fd < 0 || isatty(fd) != 1 || tcgetattr(fd, &found_) != 0) return;
  slot_ = take_slot(fd, found_);
  // Without a slot a fatal signal could not give the modes back: better to
  // leave the terminal alone than to leave it raw.
}

TtyModes::~TtyModes() { restore(); }

void TtyModes::apply(const termios& modes) {
  if (slot_ >= 0) set_modes_quietly(fd_, modes);
}

void TtyModes::restore() {
  if (slot_ < 0) return;
  set_modes_quietly(fd_, found_);
  g_fd[slot_].store(-1);
  slot_ = -1;
}

void restore_tty_modes_on_fatal() {
  for (int i = 0; i < kSlots; ++i) {
    int fd = g_fd[i].load();
    if (fd >= 0) set_modes_quietly(fd, g_modes[i]);
  }
}

}  // namespace zarn
