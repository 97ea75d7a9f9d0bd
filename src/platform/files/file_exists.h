#pragma once
// The file-exists test the drop-file reader runs on the path it was given.
#include <string>

namespace zarn {

/// 1 when the pattern (a path whose last component may hold the
/// wildcards "*" and "?") matches exactly one ordinary file, else 0. Only
/// regular files count (a symbolic link counts as what it points to); names
/// beginning with a dot are the hidden files here and never count. Other
/// bytes, "[" included, match only themselves. Any failure gives 0.
int FEXIST(const std::string& pattern);

/// True when the path names a directory (following links).
bool is_directory(const std::string& path);

}  // namespace zarn
