#pragma once
// The serial device the door opens itself: raw bytes, carrier from the
// carrier-detect line, DTR through the modem-control lines. The speed and
// stop bits stay as the BBS set them.
#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/fd_link.h"
#include "platform/line.h"

namespace zarn {

/// A serial device (comm type 0). A device that cannot be opened gives a
/// line whose carrier is lost from the start.
class SerialLine : public Line {
 public:
  /// `flow` 2 asks for RTS/CTS, 1 for XON/XOFF, 3 and above for both.
  SerialLine(const std::string& path, int flow, LinkLimits limits = {});
  ~SerialLine() override;
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  /// False when the device could not be opened as a terminal.
  bool is_open() const { return fd_ >= 0; }
  /// False when the device has no modem-control lines (a pseudo-terminal):
  /// the carrier then lasts until end of file or hang-up.
  bool has_modem_lines() const { return modem_lines_; }

  int comm_type() const override { return kCommDirect; }
  void comm_send_string(std::string_view bytes) override;
  bool comm_data_waiting() override;
  uint8_t comm_read_byte() override;
  bool comm_carrier_lost() override;
  void comm_set_dtr(bool raise) override;
  void comm_purge_input() override;
  void flush() override;
  /// Puts the modes back as found (hang-up on close kept off, so DTR stays
  /// as last set) and closes the device.
  void comm_close() override;
  int wait_fd() const override;

  size_t input_buffered() const { return link_.input_buffered(); }

 private:
  /// True while carrier detect is on (always, without modem lines).
  bool carrier_detect();

  termios saved_{};  // before fd_: the open fills it in
  int fd_;
  bool modem_lines_ = false;
  FdLink link_;
  bool closed_ = false;
};

}  // namespace zarn
