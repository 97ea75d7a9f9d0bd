#pragma once
// The byte mover under both real lines: non-blocking reads into a bounded
// receive buffer, output gathered and written on flush, and the signs of a
// dead connection (end of file, hang-up, reset, a write stuck too long).
// The lines decide what the carrier is; this only moves bytes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "codec/telnet.h"

namespace zarn {

/// Sizes and patience of a line's buffers.
struct LinkLimits {
  /// Received bytes held here; beyond it the kernel and flow control hold
  /// the rest, so a flooding caller cannot make the door grow.
  size_t rx_cap = 64 * 1024;
  /// Gathered output is written when this much is waiting.
  size_t tx_cap = 16 * 1024;
  /// Output that makes no progress for this long means the caller is gone.
  int stall_ms = 30000;
};

/// True when the descriptor is a socket (sends then never raise SIGPIPE and
/// a hang-up is a shutdown).
bool is_socket_fd(int fd);

/// Moves bytes over a read and a write descriptor (the same one for a
/// socket or a terminal) that are already non-blocking.
class FdLink {
 public:
  /// A negative descriptor gives a link that is dead from the start.
  FdLink(int read_fd, int write_fd, LinkLimits limits);

  /// Telnet framing on both directions from now on.
  void enable_telnet() { telnet_.emplace(); }
  /// Asked while output waits for room; false means the carrier went away
  /// (the serial line's carrier-detect test).
  void set_carrier_test(std::function<bool()> present) { carrier_test_ = std::move(present); }

  /// True once the connection is known dead; sends are dropped from then on.
  bool lost() const { return lost_; }
  /// Declares the connection dead and drops gathered output.
  void mark_lost();
  /// Nothing more is read from the descriptor (it was shut down).
  void stop_reading() { read_closed_ = true; }

  /// Moves what the kernel holds into the receive buffer, without waiting
  /// and never past the cap.
  void drain();
  /// Looks for a hang-up or error on the descriptors without reading.
  void poll_hangup();
  /// True when a received byte is buffered; drains first when none is.
  bool has_input();
  /// The next buffered byte, 0 when there is none.
  uint8_t take();
  /// Drops buffered bytes and what the kernel holds for us.
  void purge();

  /// Gathers bytes; writes them out whenever the buffer fills.
  void send(std::string_view bytes);
  /// Writes out everything gathered, waiting (bounded) for room.
  void flush();

  size_t input_buffered() const { return rx_.size() - rx_head_; }

 private:
  void append_input(std::string_view raw);
  bool carrier_present();
  /// Sleeps until the write side has room or the read side has bytes;
  /// false when the connection died meanwhile.
  bool wait_for_room(int timeout_ms);

  int read_fd_;
  int write_fd_;
  LinkLimits limits_;
  bool read_is_tty_ = false;
  bool write_is_socket_ = false;
  bool lost_ = false;
  bool read_closed_ = false;
  std::string rx_;
  size_t rx_head_ = 0;
  std::string tx_;
  std::optional<TelnetDecoder> telnet_;
  std::function<bool()> carrier_test_;
};

}  // namespace zarn
