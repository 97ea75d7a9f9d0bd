#include "platform/files/file_exists.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string_view>

namespace zarn {
namespace {

bool has_wildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// Only "*" and "?" are special, as on the systems the drop-file paths come
// from; fnmatch would also treat "[" and "\" as pattern syntax, and a name such
// as "door[1].sys" could then never match itself. Backtracks to the last "*"
// only, so the time stays linear in the name for each star.
bool wildcard_match(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool is_regular(int dir_fd, const char* name) {
  struct stat st {};
  return ::fstatat(dir_fd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int FEXIST(const std::string& pattern) {
  if (pattern.empty() || pattern.find('\0') != std::string::npos) return 0;
  size_t slash = pattern.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : pattern.substr(0, slash));
  std::string name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  if (name.empty() || name[0] == '.') return 0;

  if (!has_wildcard(name)) return is_regular(AT_FDCWD, pattern.c_str()) ? 1 : 0;

  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return 0;
  int matches = 0;
  while (matches < 2) {
    const dirent* entry = ::readdir(d);
    if (entry == nullptr) break;
    if (entry->d_name[0] == '.') continue;
    if (!wildcard_match(name, entry->d_name)) continue;
    if (is_regular(::dirfd(d), entry->d_name)) ++matches;
  }
  ::closedir(d);
  return matches == 1 ? 1 : 0;
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace zarn
