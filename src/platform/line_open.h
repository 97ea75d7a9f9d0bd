#pragma once
// The real line opener: DOOR_LINE names the line when the sysop set it;
// otherwise the DOOR32.SYS handle or the drop file's port number decides.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line.h"
#include "platform/line_tcp.h"
#include "platform/tty_modes.h"

namespace zarn {

/// A line that could not be opened (a bad descriptor, no such device). Its
/// carrier is lost from the start, so the game's carrier-loss end runs at
/// once instead of a door playing to nobody.
class LostLine : public Line {
 public:
  explicit LostLine(int comm_type) : comm_type_(comm_type) {}
  int comm_type() const override { return comm_type_; }
  void comm_send_string(std::string_view) override {}
  bool comm_data_waiting() override { return false; }
  uint8_t comm_read_byte() override { return 0; }
  bool comm_carrier_lost() override { return true; }
  void comm_set_dtr(bool) override {}
  void comm_purge_input() override {}
  void comm_close() override {}

 private:
  int comm_type_;
};

/// What the opener will open, decided before anything is opened.
struct LineChoice {
  enum Kind { kNone, kStdio, kDescriptor, kSerial, kTcp, kLost };
  Kind kind = kNone;
  int fd = -1;           ///< kDescriptor
  std::string path;      ///< kSerial
  TcpTarget tcp;         ///< kTcp
  bool telnet = false;   ///< kDescriptor from a DOOR32.SYS telnet handle
  int comm_type = kCommNone;
  bool operator==(const LineChoice&) const = default;
};

/// The descriptor number of a strict "fd:N" (digits only, fits an int), or
/// -1. Says nothing about whether the descriptor is open.
int parse_fd_line(std::string_view text);

/// The line a name gives ("stdio", "fd:N", "tcp:HOST:PORT" or a device
/// path), as DOOR_LINE and the command line give it; `name` is not empty.
LineChoice line_named(std::string_view name);

/// Picks the line: `door_line` is DOOR_LINE (null or empty when unset).
LineChoice choose_line(const char* door_line, int door32_handle, int door32_comm_type, int port);

/// The descriptors the caller's line is on: 0 and 1 for stdio, N for a
/// handed-over descriptor, none for every other kind.
std::vector<int> line_descriptors(const LineChoice& choice);

/// The devices the caller's line is on (its descriptors' devices, or the
/// device a serial path names), for the console to keep away from.
std::vector<DeviceId> line_devices(const LineChoice& choice);

/// Opens the chosen line; a line that fails to open is a LostLine of the
/// same comm type.
std::unique_ptr<Line> open_line(const LineChoice& choice, int flow);

/// The opener main hands to the door: DOOR_LINE and the DOOR32.SYS handle
/// and comm type (-1 and 0 when the drop file is another format).
LineOpener make_line_opener(const char* door_line_env, int door32_handle, int door32_comm_type);

}  // namespace zarn
