#include "testing/drop_files.h"

namespace zarn::testing {

std::string lines_file(int count, const std::map<int, std::string>& set, const std::string& eol) {
  std::string out;
  for (int i = 1; i <= count; ++i) {
    auto it = set.find(i);
    out += (it != set.end() ? it->second : "L" + std::to_string(i)) + eol;
  }
  return out;
}

std::string pcboard_record(char graphics, const std::string& baud, const std::string& name, uint8_t lo, uint8_t hi,
                           char port) {
  std::string rec(127, ' ');
  rec[11] = graphics;
  rec.replace(18, baud.size(), baud);
  rec.replace(84, name.size(), name);
  rec[109] = static_cast<char>(lo);
  rec[110] = static_cast<char>(hi);
  rec[125] = port;
  return rec;
}

std::string door_sys(const std::string& name, const std::string& minutes) {
  std::map<int, std::string> set{{1, "COM1:"}, {2, "38400"}, {10, name}, {19, minutes}, {20, "GR"}};
  std::string out;
  for (int line = 1; line <= 20; ++line) {
    auto it = set.find(line);
    out += (it != set.end() ? it->second : "1") + "\r\n";
  }
  return out;
}

}  // namespace zarn::testing
