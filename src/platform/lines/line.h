#pragma once
// The line seam: the connection to the caller. Implementations: none (local),
// a handed-over stream (stdio or an inherited descriptor), a serial device,
// and a fake for tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace zarn {

/// How the line is driven: -1 none, 0 a serial device the door opened
/// itself, 1 a connection the BBS handed over (shown as " (Fossil)").
enum CommTypeValue { kCommNone = -1, kCommDirect = 0, kCommHandedOver = 1 };

class Line {
 public:
  virtual ~Line() = default;
  virtual int comm_type() const = 0;
  /// Sends the bytes in order; a lost carrier drops them without waiting.
  virtual void comm_send_string(std::string_view bytes) = 0;
  /// True when a received byte is waiting.
  virtual bool comm_data_waiting() = 0;
  /// The next received byte; call only after comm_data_waiting said true.
  virtual uint8_t comm_read_byte() = 0;
  /// True when the carrier is gone.
  virtual bool comm_carrier_lost() = 0;
  /// Raises (true) or drops (false) DTR.
  virtual void comm_set_dtr(bool raise) = 0;
  /// Discards every received byte not yet read.
  virtual void comm_purge_input() = 0;
  /// Writes out gathered output; called before the door waits.
  virtual void flush() {}
  virtual void comm_close() = 0;
  /// A descriptor that becomes readable when bytes arrive, or -1.
  virtual int wait_fd() const { return -1; }
  /// True when the caller's terminal clears the screen (ESC[2J) without
  /// homing the cursor, as UTF-8 terminals do: the door then sends ESC[H
  /// after each clear.
  virtual bool clear_leaves_cursor() const { return false; }
};

/// No line: every operation does nothing and answers 0.
class NoLine : public Line {
 public:
  int comm_type() const override { return kCommNone; }
  void comm_send_string(std::string_view) override {}
  bool comm_data_waiting() override { return false; }
  uint8_t comm_read_byte() override { return 0; }
  bool comm_carrier_lost() override { return false; }
  void comm_set_dtr(bool) override {}
  void comm_purge_input() override {}
  void comm_close() override {}
};

/// Opens the line for a port number (0 = none) and flow-control request
/// (2 = RTS/CTS). The real opener also reads DOOR_LINE.
using LineOpener = std::function<std::unique_ptr<Line>(int port, int flow)>;

}  // namespace zarn
