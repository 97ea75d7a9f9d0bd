#include "platform/files/fresh_dir.h"

#include <sys/stat.h>

#include <cerrno>

namespace zarn {
namespace {

constexpr int kMostTries = 1000;

}  // namespace

std::string make_fresh_directory(const std::string& parent, const std::string& base, FileFailure* err) {
  const std::string prefix = parent.empty() ? "" : parent.back() == '/' ? parent : parent + "/";
  for (int n = 1; n <= kMostTries; ++n) {
    std::string path = prefix + base + (n == 1 ? "" : "-" + std::to_string(n));
    if (::mkdir(path.c_str(), 0777) == 0) return path;
    if (errno != EEXIST || n == kMostTries) {
      if (err) *err = file_failure(path, errno);
      return "";
    }
  }
  return "";
}

}  // namespace zarn
