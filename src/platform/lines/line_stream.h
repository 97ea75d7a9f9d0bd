#pragma once
// The line the BBS hands over already connected: standard input and output,
// or one inherited descriptor (a socket, a pipe end or a terminal), or a TCP
// connection the door made to the BBS. The BBS keeps its own copy of the
// descriptors, so everything the door changes on them (the non-blocking
// flag, a terminal's modes) is put back at close.
#include <memory>

#include "platform/lines/line_fd.h"
#include "platform/lines/tty_modes.h"
#include "platform/unique_fd.h"

namespace zarn {

/// A handed-over connection (comm type 1). The carrier is present while the
/// far end keeps the connection open and no hang-up signal has come.
class StreamLine : public FdLine {
 public:
  /// Reads `read_fd` and writes `write_fd` (the same for one descriptor);
  /// `telnet` turns on the telnet framing of a DOOR32.SYS telnet handle.
  /// A terminal among them is put in raw mode for the call. The descriptors
  /// stay open at close. A hang-up shuts a socket down, drops DTR on a
  /// terminal, and lets go of a pipe or terminal by putting /dev/null in its
  /// place, so the number stays taken.
  StreamLine(int read_fd, int write_fd, bool telnet, LinkLimits limits = {});
  ~StreamLine() override;
  StreamLine(const StreamLine&) = delete;
  StreamLine& operator=(const StreamLine&) = delete;

  /// The line's descriptor is the door's own (a connection it made): the
  /// line holds it from now on and closes it at close.
  void own_descriptor(UniqueFd fd) { owned_ = std::move(fd); }

  int comm_type() const override { return kCommHandedOver; }
  /// Dropping DTR hangs up: the connection is shut down for good.
  void comm_set_dtr(bool raise) override;
  void comm_close() override;

 private:
  /// Takes the flag words (-1 for a descriptor that is not open) read
  /// before anything was changed.
  StreamLine(int read_fd, int read_flags, int write_fd, int write_flags, bool telnet, LinkLimits limits);
  /// Both descriptors were open when the line was made.
  bool valid() const { return read_fd_ >= 0 && write_fd_ >= 0; }
  void restore_modes();
  void hang_up();

  int read_flags_ = -1;
  int write_flags_ = -1;
  std::unique_ptr<TtyModes> read_modes_;   // when the read side is a terminal
  std::unique_ptr<TtyModes> write_modes_;  // when the write side is another one
  bool shut_ = false;
  UniqueFd owned_;  ///< the descriptor, when it is the door's own
};

}  // namespace zarn
