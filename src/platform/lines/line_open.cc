#include "platform/lines/line_open.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <climits>

#include "codec/text_ops.h"
#include "platform/lines/line_serial.h"
#include "platform/lines/line_stream.h"
#include "platform/unique_fd.h"

namespace zarn {
namespace {

bool descriptor_open(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

// Descriptors run from 0 to one below the process's limit: one above it can
// never have been passed.
long descriptor_limit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return INT_MAX;
  return lim.rlim_cur > static_cast<rlim_t>(INT_MAX) ? INT_MAX : static_cast<long>(lim.rlim_cur);
}

LineChoice lost(int comm_type, std::string name) {
  LineChoice c;
  c.kind = LineChoice::kLost;
  c.comm_type = comm_type;
  c.name = std::move(name);
  return c;
}

LineChoice descriptor(int fd, bool telnet) {
  LineChoice c;
  c.kind = LineChoice::kDescriptor;
  c.fd = fd;
  c.telnet = telnet;
  c.comm_type = kCommHandedOver;
  c.name = "fd:" + std::to_string(fd);
  return c;
}

LineChoice stdio() {
  LineChoice c;
  c.kind = LineChoice::kStdio;
  c.comm_type = kCommHandedOver;
  c.name = "stdio";
  return c;
}

LineChoice serial(std::string path, bool from_port) {
  LineChoice c;
  c.kind = LineChoice::kSerial;
  c.path = std::move(path);
  c.comm_type = kCommDirect;
  c.from_port = from_port;
  c.name = c.path;
  return c;
}

}  // namespace

int parse_fd_line(std::string_view text) {
  constexpr std::string_view kPrefix = "fd:";
  if (text.substr(0, kPrefix.size()) != kPrefix) return -1;
  return digits_value(text.substr(kPrefix.size()), 0, INT_MAX).value_or(-1);
}

std::optional<LineChoice> line_named(std::string_view name) {
  if (name == "stdio") return stdio();
  if (name.substr(0, 3) == "fd:") {
    int fd = parse_fd_line(name);
    if (fd < 0) return std::nullopt;
    return descriptor(fd, false);
  }
  if (name.substr(0, 4) == "tcp:") {
    std::optional<TcpTarget> target = parse_tcp_line(name);
    if (!target) return std::nullopt;
    LineChoice c;
    c.kind = LineChoice::kTcp;
    c.tcp = *target;
    c.comm_type = kCommHandedOver;
    c.name = std::string(name);
    return c;
  }
  // A device is named by its absolute path; a word such as "STDIO" or
  // "stdio " is a mistyped line, not a file in the working directory.
  if (name.size() > 1 && name.front() == '/' && name.find('\0') == std::string_view::npos) {
    return serial(std::string(name), false);
  }
  return std::nullopt;
}

LineChoice choose_line(const char* door_line, int door32_handle, int door32_comm_type, int port) {
  std::string_view env = door_line ? door_line : "";
  if (!env.empty()) {
    std::optional<LineChoice> named = line_named(env);
    return named ? *named : lost(kCommHandedOver, std::string(env));
  }
  if (port == 0) return LineChoice{};
  if (door32_comm_type == 1 || door32_comm_type == 2) {
    // The BBS did the telnet negotiation; the door talks on the handle itself.
    if (door32_handle > 0) {
      LineChoice c = descriptor(door32_handle, door32_comm_type == 2);
      // The drop-file reader holds a handle too large for an int at the
      // int's limit: its number as written is not known here.
      if (door32_handle == INT_MAX) c.name = "the DOOR32.SYS handle";
      return c;
    }
    // No usable handle: the BBS hands the caller over on standard input and
    // output and does the telnet work itself.
    return stdio();
  }
  // A port the drop file got wrong names no device.
  if (port < 0) return lost(kCommDirect, "port " + std::to_string(port));
  return serial("/dev/ttyS" + std::to_string(port - 1), true);
}

bool stdio_handed_over() {
  if (!descriptor_open(0) || !descriptor_open(1)) return false;
  DeviceId null_device = device_of_path("/dev/null");
  return !same_device(device_of_fd(0), null_device) && !same_device(device_of_fd(1), null_device);
}

std::unique_ptr<Line> open_line(const LineChoice& choice, int flow, std::string* err) {
  switch (choice.kind) {
    case LineChoice::kNone:
      return std::make_unique<NoLine>();
    case LineChoice::kStdio:
      if (!descriptor_open(0)) {
        fail(err, "stdio: standard input is not open");
        return nullptr;
      }
      if (!descriptor_open(1)) {
        fail(err, "stdio: standard output is not open");
        return nullptr;
      }
      return std::make_unique<StreamLine>(0, 1, false);
    case LineChoice::kDescriptor:
      if (!descriptor_open(choice.fd)) {
        const long limit = descriptor_limit();
        if (choice.fd >= limit) {
          fail(err, choice.name + ": above the descriptor range (0 to " + std::to_string(limit - 1) + ")");
        } else {
          fail(err, choice.name + ": not open");
        }
        return nullptr;
      }
      return std::make_unique<StreamLine>(choice.fd, choice.fd, choice.telnet);
    case LineChoice::kTcp: {
      UniqueFd fd = connect_tcp(choice.tcp, err);
      if (!fd) return nullptr;
      auto line = std::make_unique<StreamLine>(fd.get(), fd.get(), false);
      line->own_descriptor(std::move(fd));
      return line;
    }
    case LineChoice::kSerial: {
      auto line = std::make_unique<SerialLine>(choice.path, flow, LinkLimits{}, err);
      if (!line->is_open()) return nullptr;
      return line;
    }
    case LineChoice::kLost:
      break;
  }
  fail(err, choice.name + ": names no line");
  return nullptr;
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
  if (choice.kind == LineChoice::kSerial) devices.push_back(device_of_path(choice.path));
  return devices;
}

LineOpener opened_line_opener(std::unique_ptr<Line> line) {
  // The opener is copied about as a std::function: the line is shared by the
  // copies and handed out once.
  auto held = std::make_shared<std::unique_ptr<Line>>(std::move(line));
  const int comm_type = *held ? (*held)->comm_type() : kCommNone;
  return [held, comm_type](int, int) -> std::unique_ptr<Line> {
    if (*held) return std::move(*held);
    if (comm_type == kCommNone) return std::make_unique<NoLine>();
    return std::make_unique<LostLine>(comm_type);
  };
}

}  // namespace zarn
