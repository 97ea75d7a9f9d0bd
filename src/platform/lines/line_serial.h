#pragma once
// The serial device the door opens itself: raw bytes, carrier from the
// carrier-detect line, DTR through the modem-control lines. The speed and
// stop bits stay as the BBS set them.
#include <string>

#include "platform/lines/line_fd.h"
#include "platform/lines/tty_modes.h"
#include "platform/unique_fd.h"

namespace zarn {

/// A serial device (comm type 0). A device that cannot be opened gives a
/// line whose carrier is lost from the start.
class SerialLine : public FdLine {
 public:
  /// `flow` 2 asks for RTS/CTS, 1 for XON/XOFF, 3 and above for both. A
  /// device that cannot be opened as a terminal puts the reason in `err`
  /// ("/dev/ttyS9: No such file or directory") and is_open() says false.
  SerialLine(const std::string& path, int flow, LinkLimits limits = {}, std::string* err = nullptr);
  ~SerialLine() override;
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  /// False when the device could not be opened as a terminal.
  bool is_open() const { return read_fd_ >= 0; }

  int comm_type() const override { return kCommDirect; }
  void comm_set_dtr(bool raise) override;
  /// Puts every mode back as found, hang-up on close included, and closes
  /// the device without dropping DTR itself: the BBS holds the device too,
  /// so the line stays up for it.
  void comm_close() override;

 private:
  SerialLine(const std::string& path, UniqueFd fd, int flow, LinkLimits limits, std::string* err);

  bool carrier_dropped() override { return !carrier_detect(); }
  void purge_device() override;
  /// True while carrier detect is on (always, without modem lines).
  bool carrier_detect();

  UniqueFd device_;  // the device, closed at close
  TtyModes modes_;   // as found, given back at close
  // False for a device without modem-control lines (a pseudo-terminal): the
  // carrier then lasts until end of file or hang-up.
  bool modem_lines_ = false;
};

}  // namespace zarn
