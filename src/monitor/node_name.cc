/*
 * Turns the text of a call's name into numbers and back. Parsing goes through one bounded decimal
 * reader, and a name counts as a call's own only if parsing and rewriting it changes nothing.
 */
#include "monitor/node_name.h"

#include "codec/text_ops.h"

namespace zarn {
namespace {

// One number of a name: at most seven decimal digits and nothing else, from 1
// to `max`.
std::optional<int> decimal(std::string_view text, int max) {
  // Leading zeros count towards the length, so "00000007" is refused although its value is 7.
  if (text.size() > 7) return std::nullopt;
  return digits_value(text, 1, max);
}

}  // namespace

std::optional<int> parse_node_number(std::string_view text) {
  if (text.size() > 5) return std::nullopt;
  return decimal(text, kMaxNode);
}

std::optional<std::string> node_name(std::string_view text) {
  size_t dash = text.find('-');
  // Without a dash, `dash` is npos and substr takes the whole text.
  auto node = decimal(text.substr(0, dash), kMaxProcessId);
  if (!node) return std::nullopt;
  std::string name = std::to_string(*node);
  if (dash == std::string_view::npos) return name;
  // Only the first dash splits: "3-4-5" leaves "4-5" here, which is no number.
  auto pid = decimal(text.substr(dash + 1), kMaxProcessId);
  if (!pid) return std::nullopt;
  return name + "-" + std::to_string(*pid);
}

bool is_monitor_name(std::string_view name) {
  auto written = node_name(name);
  return written && *written == name;
}

int node_name_node(std::string_view name) {
  if (!node_name(name)) return 0;
  return decimal(name.substr(0, name.find('-')), kMaxProcessId).value_or(0);
}

int node_name_pid(std::string_view name) {
  size_t dash = name.find('-');
  if (dash == std::string_view::npos) return 0;
  return decimal(name.substr(dash + 1), kMaxProcessId).value_or(0);
}

// The numbers are not range-checked here; node_name refuses a name made from 0.
std::string monitor_socket_name(int node, int pid, bool taken) {
  std::string name = std::to_string(node);
  if (taken) name += "-" + std::to_string(pid);
  return name;
}

}  // namespace zarn
