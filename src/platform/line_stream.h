#pragma once
// The line the BBS hands over already connected: standard input and output,
// or one inherited descriptor (a socket, a pipe end or a terminal). The BBS
// keeps its own copy of the descriptors, so everything the door changes on
// them (the non-blocking flag) is put back at close.
#include <cstddef>
#include <string_view>

#include "platform/fd_link.h"
#include "platform/line.h"

namespace zarn {

/// A handed-over connection (comm type 1). The carrier is present while the
/// far end keeps the connection open and no hang-up signal has come.
class StreamLine : public Line {
 public:
  /// Reads `read_fd` and writes `write_fd` (the same for one descriptor);
  /// `telnet` turns on the telnet framing of a DOOR32.SYS telnet handle.
  /// The descriptors stay open at close. A hang-up shuts a socket down and
  /// lets go of a pipe or terminal by putting /dev/null in its place, so the
  /// number stays taken.
  StreamLine(int read_fd, int write_fd, bool telnet, LinkLimits limits = {});
  ~StreamLine() override;
  StreamLine(const StreamLine&) = delete;
  StreamLine& operator=(const StreamLine&) = delete;

  int comm_type() const override { return kCommHandedOver; }
  void comm_send_string(std::string_view bytes) override;
  bool comm_data_waiting() override;
  uint8_t comm_read_byte() override;
  bool comm_carrier_lost() override;
  /// Dropping DTR hangs up: the connection is shut down for good.
  void comm_set_dtr(bool raise) override;
  void comm_purge_input() override;
  void flush() override;
  void comm_close() override;
  /// The read descriptor; -1 once the carrier is gone, since a dead
  /// descriptor would wake every wait at once.
  int wait_fd() const override;

  /// Received bytes held in the line's own buffer.
  size_t input_buffered() const { return link_.input_buffered(); }

 private:
  void restore_flags();
  void hang_up();

  int read_fd_;
  int write_fd_;
  int read_flags_ = -1;
  int write_flags_ = -1;
  FdLink link_;
  bool valid_ = false;  // both descriptors were open
  bool shut_ = false;
  bool closed_ = false;
};

}  // namespace zarn
