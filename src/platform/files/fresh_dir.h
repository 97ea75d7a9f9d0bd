#pragma once
// A directory made new for one run of a sysop's command (a backup): never
// one that is there already, so two runs within one second each get their
// own.
#include <string>

#include "platform/files/file_io.h"

namespace zarn {

/// Makes `base` in the directory `parent` ("" the working directory), or
/// `base`-2, `base`-3, ... when that is taken, with the umask's rights;
/// returns the path made ("dir/backup-20270103-164500-2"), or "" with `err`
/// set ("dir/backup-...: Permission denied").
std::string make_fresh_directory(const std::string& parent, const std::string& base, FileFailure* err);

}  // namespace zarn
