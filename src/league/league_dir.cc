/*
 * Enters the directory part of the configuration's path and reports the resulting absolute
 * directory; a path without a slash stays where it is.
 */
#include "league/league_dir.h"

#include <unistd.h>

#include "platform/unique_fd.h"

namespace zarn::league {

bool enter_league_dir(const std::string& config_path, std::string* workdir, std::string* err) {
  const std::size_t slash = config_path.rfind('/');
  if (slash != std::string::npos) {
    // For "/league.cfg" the part before the slash is empty, so the root is named outright.
    const std::string dir = slash == 0 ? std::string("/") : config_path.substr(0, slash);
    if (::chdir(dir.c_str()) != 0) return fail(err, os_error(dir));
  }
  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd)) return fail(err, "the working directory: " + os_error("getcwd"));
  *workdir = cwd;
  return true;
}

}  // namespace zarn::league
