#pragma once
// The real line opener: DOOR_LINE names the line when the sysop set it;
// otherwise the DOOR32.SYS handle or the drop file's port number decides.
// The line is chosen and opened at the very start of a call, before the door
// opens anything of its own, so that a descriptor number the BBS never passed
// cannot be taken for the caller's line.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lines/line.h"
#include "platform/lines/line_tcp.h"
#include "platform/lines/tty_modes.h"

namespace zarn {

/// A line that is gone from the start: what the door gets if it asks for
/// the line a second time. Its carrier is lost, so the game's carrier-loss
/// end runs at once instead of a door playing to nobody.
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
  int fd = -1;          ///< kDescriptor
  std::string path;     ///< kSerial
  TcpTarget tcp;        ///< kTcp
  bool telnet = false;  ///< kDescriptor from a DOOR32.SYS telnet handle
  int comm_type = kCommNone;
  /// kSerial chosen by the drop file's port number, not named by the sysop.
  bool from_port = false;
  /// The line as the sysop writes it ("stdio", "fd:3", "tcp:HOST:PORT", a
  /// path; for kLost what it was chosen from), first in every message.
  std::string name;
  bool operator==(const LineChoice&) const = default;
};

/// The descriptor number of a strict "fd:N" (digits only, fits an int), or
/// -1. Says nothing about whether the descriptor is open.
int parse_fd_line(std::string_view text);

/// The line a name gives ("stdio", "fd:N", "tcp:HOST:PORT" or a device's
/// absolute path), as DOOR_LINE and the command line give it; nothing when
/// the name means no line (a bad command line). Opens and checks nothing.
std::optional<LineChoice> line_named(std::string_view name);

/// Picks the line: `door_line` is DOOR_LINE (null or empty when unset). A
/// name that means nothing (the command line refuses those first) and a
/// negative port give kLost.
LineChoice choose_line(const char* door_line, int door32_handle, int door32_comm_type, int port);

/// True when standard input and output are both open and neither is
/// /dev/null: a BBS may have handed the caller over there.
bool stdio_handed_over();

/// The descriptors the caller's line is on: 0 and 1 for stdio, N for a
/// handed-over descriptor, none for every other kind.
std::vector<int> line_descriptors(const LineChoice& choice);

/// The devices the caller's line is on (its descriptors' devices, or the
/// device a serial path names), for the console to keep away from.
std::vector<DeviceId> line_devices(const LineChoice& choice);

/// Opens the chosen line (kNone gives the NoLine). A line that cannot be
/// opened gives none, with the reason in `err` ("fd:3: not open",
/// "/dev/ttyS9: No such file or directory", "tcp:127.0.0.1:1: Connection
/// refused").
std::unique_ptr<Line> open_line(const LineChoice& choice, int flow, std::string* err);

/// The opener main hands to the door: the line already opened at start,
/// given to the door the first time it asks (whatever port it names), a
/// LostLine of the same comm type after that.
LineOpener opened_line_opener(std::unique_ptr<Line> line);

}  // namespace zarn
