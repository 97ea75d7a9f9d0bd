#include "monitor/node_name.h"

namespace zarn {

std::optional<std::string> node_name(std::string_view text) {
  size_t dash = text.find('-');
  auto node = node_name_detail::decimal(text.substr(0, dash), kMaxProcessId);
  if (!node) return std::nullopt;
  std::string name = std::to_string(*node);
  if (dash == std::string_view::npos) return name;
  auto pid = node_name_detail::decimal(text.substr(dash + 1), kMaxProcessId);
  if (!pid) return std::nullopt;
  return name + "-" + std::to_string(*pid);
}

bool is_monitor_name(std::string_view name) {
  auto written = node_name(name);
  return written && *written == name;
}

int node_name_pid(std::string_view name) {
  size_t dash = name.find('-');
  if (dash == std::string_view::npos) return 0;
  return node_name_detail::decimal(name.substr(dash + 1), kMaxProcessId).value_or(0);
}

std::string monitor_socket_name(int node, int pid, bool taken) {
  std::string name = std::to_string(node);
  if (taken) name += "-" + std::to_string(pid);
  return name;
}

}  // namespace zarn
