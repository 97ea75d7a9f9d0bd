/*
 * Turns a line's name, or a handle, comm type and port number, into a LineChoice, and that choice
 * into a Line. The two steps are kept apart: choosing only looks, so line_descriptors and
 * line_devices can tell what the caller's line is on from the same choice that open_line later
 * acts on. A failure at either step ends in a LostLine with the comm type the line would have had,
 * so open_line gives no null pointer.
 */
#include "platform/line_open.h"

#include <fcntl.h>

#include <climits>

#include "platform/line_serial.h"
#include "platform/line_stream.h"

namespace zarn {
namespace {

bool descriptor_open(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

LineChoice lost(int comm_type) {
  LineChoice c;
  c.kind = LineChoice::kLost;
  c.comm_type = comm_type;
  return c;
}

LineChoice descriptor(int fd, bool telnet) {
  if (!descriptor_open(fd)) return lost(kCommHandedOver);
  LineChoice c;
  c.kind = LineChoice::kDescriptor;
  c.fd = fd;
  c.telnet = telnet;
  c.comm_type = kCommHandedOver;
  return c;
}

LineChoice stdio() {
  if (!descriptor_open(0) || !descriptor_open(1)) return lost(kCommHandedOver);
  LineChoice c;
  c.kind = LineChoice::kStdio;
  c.comm_type = kCommHandedOver;
  return c;
}

LineChoice serial(std::string path) {
  LineChoice c;
  c.kind = LineChoice::kSerial;
  c.path = std::move(path);
  c.comm_type = kCommDirect;
  return c;
}

}  // namespace

int parse_fd_line(std::string_view text) {
  constexpr std::string_view kPrefix = "fd:";
  if (text.substr(0, kPrefix.size()) != kPrefix) return -1;
  std::string_view digits = text.substr(kPrefix.size());
  if (digits.empty()) return -1;
  long long n = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return -1;
    n = n * 10 + (ch - '0');
    // Checked after each digit, so n is at most INT_MAX before the next one and n * 10 + 9 cannot
    // overflow a long long. For "fd:2147483648" the tenth digit takes n one past INT_MAX and the
    // answer is -1.
    if (n > INT_MAX) return -1;
  }
  return static_cast<int>(n);
}

LineChoice line_named(std::string_view name) {
  if (name == "stdio") return stdio();
  // The prefix alone settles the kind: "fd:1a" is a lost line and is not tried as a device path.
  if (name.substr(0, 3) == "fd:") {
    int fd = parse_fd_line(name);
    return fd < 0 ? lost(kCommHandedOver) : descriptor(fd, false);
  }
  if (name.substr(0, 4) == "tcp:") {
    std::optional<TcpTarget> target = parse_tcp_line(name);
    if (!target) return lost(kCommHandedOver);
    LineChoice c;
    c.kind = LineChoice::kTcp;
    c.tcp = *target;
    c.comm_type = kCommHandedOver;
    return c;
  }
  return serial(std::string(name));
}

LineChoice choose_line(const char* door_line, int door32_handle, int door32_comm_type, int port) {
  std::string_view env = door_line ? door_line : "";
  if (!env.empty()) return line_named(env);
  // Tested before the DOOR32 values, so port 0 means no line even when a handle came with it.
  if (port == 0) return LineChoice{};
  if (door32_comm_type == 1 || door32_comm_type == 2) {
    // The BBS did the telnet negotiation; the door talks on the handle itself.
    if (door32_handle > 0) return descriptor(door32_handle, door32_comm_type == 2);
    // No usable handle: the BBS hands the caller over on standard input and
    // output and does the telnet work itself.
    return stdio();
  }
  // A port the drop file got wrong names no device: better a line that is
  // lost at once than a door playing to nobody.
  if (port < 0) return lost(kCommDirect);
  // Ports count from 1 and devices from 0, so port 4 is /dev/ttyS3.
  return serial("/dev/ttyS" + std::to_string(port - 1));
}

std::unique_ptr<Line> open_line(const LineChoice& choice, int flow) {
  switch (choice.kind) {
    case LineChoice::kNone:
      return std::make_unique<NoLine>();
    case LineChoice::kStdio:
      return std::make_unique<StreamLine>(0, 1, false);
    case LineChoice::kDescriptor:
      return std::make_unique<StreamLine>(choice.fd, choice.fd, choice.telnet);
    case LineChoice::kTcp: {
      int fd = connect_tcp(choice.tcp);
      if (fd < 0) break;
      auto line = std::make_unique<StreamLine>(fd, fd, false);
      // This socket was made here for the line alone, so the line has to close it; the stdio and
      // handed-over lines above are not given their descriptors this way.
      line->own_descriptor();
      return line;
    }
    case LineChoice::kSerial: {
      auto line = std::make_unique<SerialLine>(choice.path, flow);
      if (!line->is_open()) return std::make_unique<LostLine>(kCommDirect);
      return line;
    }
    case LineChoice::kLost:
      break;
  }
  return std::make_unique<LostLine>(choice.comm_type);
}

std::vector<int> line_descriptors(const LineChoice& choice) {
  switch (choice.kind) {
    case LineChoice::kStdio:
      return {0, 1};
    case LineChoice::kDescriptor:
      return {choice.fd};
    default:
      return {};
  }
}

std::vector<DeviceId> line_devices(const LineChoice& choice) {
  std::vector<DeviceId> devices;
  for (int fd : line_descriptors(choice)) devices.push_back(device_of_fd(fd));
  // A serial choice has no descriptor yet, so its device is found by path.
  if (choice.kind == LineChoice::kSerial) devices.push_back(device_of_path(choice.path));
  return devices;
}

LineOpener make_line_opener(const char* door_line_env, int door32_handle, int door32_comm_type) {
  // getenv's storage may change later; keep a copy.
  std::string env = door_line_env ? door_line_env : "";
  return [env, door32_handle, door32_comm_type](int port, int flow) {
    // The choice is made at each call, so a descriptor is tested for being open when the line is
    // opened, not when the opener is made.
    return open_line(choose_line(env.c_str(), door32_handle, door32_comm_type, port), flow);
  };
}

}  // namespace zarn
