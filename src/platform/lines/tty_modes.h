#pragma once
// Terminal devices the door meets: telling two descriptors or paths apart by
// the device behind them, and the modes of a handed-over terminal, which the
// door puts in raw mode for the call and gives back exactly at every end.
#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

namespace zarn {

/// The device behind a descriptor or path: a character device by its device
/// number (two nodes of one terminal are the same device), anything else by
/// file system and inode.
struct DeviceId {
  bool valid = false;
  bool character = false;
  dev_t dev = 0;
  ino_t ino = 0;
  dev_t rdev = 0;
};

/// The device behind an open descriptor; invalid when it is not open.
DeviceId device_of_fd(int fd);
/// The device a path names (following links); invalid when it does not exist.
DeviceId device_of_path(const std::string& path);
/// True when both are valid and the same device.
bool same_device(const DeviceId& a, const DeviceId& b);
/// True when `dev` is one of `list`.
bool any_same_device(const DeviceId& dev, const std::vector<DeviceId>& list);

/// Raw modes for a terminal the BBS handed over: no echo, no line editing,
/// no CR or LF translation either way, no signals or flow control from keys,
/// 8 bits clean; the speed and the character framing (c_cflag) as found.
termios handed_over_raw(termios found);

/// The modes one terminal descriptor had when the door took it; restore()
/// (and the destructor, and a fatal signal) puts them back exactly.
class TtyModes {
 public:
  /// Reads the modes when `fd` is a terminal; otherwise holds nothing.
  explicit TtyModes(int fd);
  ~TtyModes();
  TtyModes(const TtyModes&) = delete;
  TtyModes& operator=(const TtyModes&) = delete;

  /// True when the descriptor is a terminal whose modes were read.
  bool held() const { return slot_ >= 0; }
  /// Sets `modes` now (the found ones stay those to give back).
  void apply(const termios& modes);
  /// Gives the found modes back; later calls do nothing.
  void restore();
  /// The modes as the door found them.
  const termios& found() const { return found_; }

 private:
  int fd_;
  int slot_ = -1;  // the fatal-signal slot, -1 when nothing is held
  termios found_{};
};

/// Puts back the modes of every TtyModes still held; only calls that are
/// safe in a signal handler. The fatal-signal handler runs it.
void restore_tty_modes_on_fatal();

}  // namespace zarn
