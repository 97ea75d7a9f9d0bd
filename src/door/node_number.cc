#include "door/node_number.h"

namespace zarn {

std::optional<int> parse_node(std::string_view text) {
  // Blanks around the number are what a BBS may pad a drop-file line with.
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty() || text.size() > 5) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > kMaxNode) return std::nullopt;
  return n;
}

int resolve_node(std::optional<int> option, const SessionRecord& record, int pid) {
  if (option) return *option;
  if (auto n = parse_node(record.node_text)) return *n;
  return pid;
}

}  // namespace zarn
