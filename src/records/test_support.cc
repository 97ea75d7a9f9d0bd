/*
 * Gives a records test a directory of its own under the system's temporary directory, with raw
 * byte access to the files in it, and removes the whole tree when the object goes out of scope.
 */
#include "records/test_support.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace zarn::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
  // Tests run as parallel processes; create_directory is the arbiter, a name
  // already taken just moves on to another.
  std::random_device rd;
  fs::path base = fs::temp_directory_path();
  for (;;) {
    fs::path candidate = base / ("zarn-records-" + std::to_string(rd()));
    // False means the directory already exists; other failures throw, so an unusable base ends the
    // loop.
    if (fs::create_directory(candidate)) {
      dir_ = candidate.string();
      return;
    }
  }
}

TempDir::~TempDir() {
  // Rights taken away by make_read_only are given back before the removal, and a failed removal is
  // left in ec instead of thrown.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir_, ec)) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(dir_, ec);
}

std::string TempDir::path(const std::string& name) const { return dir_ + "/" + name; }

void TempDir::put(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string TempDir::get(const std::string& name) const {
  std::ifstream in(path(name), std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDir::make_read_only(const std::string& name) const {
  fs::permissions(path(name), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace);
  // Append mode tries the write access without truncating, so the bytes stay as they were.
  std::ofstream probe(path(name), std::ios::binary | std::ios::app);
  return !probe.is_open();
}

}  // namespace zarn::test
