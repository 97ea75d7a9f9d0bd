#include "door/node_number.h"

namespace zarn {

std::optional<int> parse_node(std::string_view text) {
  // Blanks around the number are what a BBS may pad a drop-file line with.
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return parse_node_number(text);
}

int resolve_node(std::optional<int> option, const SessionRecord& record, int pid) {
  if (option) return *option;
  if (auto n = parse_node(record.node_text)) return *n;
  return pid;
}

}  // namespace zarn
