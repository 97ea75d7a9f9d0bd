#pragma once
// The part every real line shares: bytes moved over descriptors by an
// FdLink, a carrier that a hang-up signal or a dead descriptor takes away,
// and nothing done once the line is closed. The stream line and the serial
// line add how they were opened, their own carrier test and their hang-up.
#include <cstddef>
#include <string_view>

#include "platform/lines/fd_link.h"
#include "platform/lines/line.h"

namespace zarn {

/// A line over a read and a write descriptor (the same one for a socket or
/// a device).
class FdLine : public Line {
 public:
  void comm_send_string(std::string_view bytes) override;
  bool comm_data_waiting() override;
  uint8_t comm_read_byte() override;
  bool comm_carrier_lost() override;
  void comm_purge_input() override;
  void flush() override;
  /// The read descriptor; -1 once closed or the carrier is gone, since a
  /// dead descriptor would wake every wait at once.
  int wait_fd() const override;

  /// Received bytes held in the line's own buffer.
  size_t input_buffered() const { return link_.input_buffered(); }

 protected:
  /// A negative descriptor gives a line that is dead from the start.
  FdLine(int read_fd, int write_fd, LinkLimits limits);
  /// True when the line's own test finds the carrier gone (the serial line's
  /// carrier detect); asked only while the link still lives.
  virtual bool carrier_dropped() { return false; }
  /// Called by comm_purge_input before the buffer is dropped.
  virtual void purge_device() {}

  int read_fd_;          ///< -1 for a line that never opened
  int write_fd_;         ///< the same as read_fd_ for one descriptor
  FdLink link_;          ///< moves the bytes and knows when the connection died
  bool closed_ = false;  ///< after comm_close nothing reaches the descriptors
};

}  // namespace zarn
