#include "testing/scratch_dir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace zarn::testing {
namespace fs = std::filesystem;

ScratchDir::ScratchDir(Enter enter) {
  // Tests run as parallel processes; create_directory is the arbiter, a name
  // already taken just moves on to another.
  std::random_device rd;
  fs::path base = fs::temp_directory_path();
  for (;;) {
    fs::path candidate = base / ("zarn-test-" + std::to_string(rd()));
    if (fs::create_directory(candidate)) {
      dir_ = candidate;
      break;
    }
  }
  if (enter == Enter::kYes) {
    entered_from_ = fs::current_path();
    fs::current_path(dir_);
  }
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  if (!entered_from_.empty()) fs::current_path(entered_from_, ec);
  for (const auto& entry : fs::recursive_directory_iterator(dir_, ec)) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(dir_, ec);
}

std::string ScratchDir::path(const std::string& name) const { return (dir_ / name).string(); }

void ScratchDir::put(const std::string& name, const std::string& bytes) const {
  fs::path p = dir_ / name;
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ScratchDir::get(const std::string& name) const {
  std::ifstream in(dir_ / name, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ScratchDir::has(const std::string& name) const { return fs::exists(dir_ / name); }

void ScratchDir::remove(const std::string& name) const { fs::remove_all(dir_ / name); }

void ScratchDir::make_dir(const std::string& name) const { fs::create_directories(dir_ / name); }

std::vector<std::string> ScratchDir::names() const {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

bool ScratchDir::make_read_only(const std::string& name) const {
  fs::permissions(dir_ / name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace);
  std::ofstream probe(dir_ / name, std::ios::binary | std::ios::app);
  return !probe.is_open();
}

bool ScratchDir::copy_starter_data() const {
  std::string src = source_dir();
  if (src.empty()) return false;
  // The data files alone: data/examples/ holds the BBS packages' door entries.
  for (const auto& e : fs::directory_iterator(fs::path(src) / "data")) {
    if (!e.is_regular_file()) continue;
    fs::copy_file(e.path(), dir_ / e.path().filename(), fs::copy_options::overwrite_existing);
  }
  return true;
}

std::string source_dir() {
  const char* src = std::getenv("ZARN_SOURCE_DIR");
  return src != nullptr ? src : "";
}

std::string door_binary() {
  const char* bin = std::getenv("ZARN_BINARY_DIR");
  fs::path dir = bin != nullptr ? fs::path(bin) : fs::read_symlink("/proc/self/exe").parent_path();
  return (dir / "zarnkrow").string();
}

}  // namespace zarn::testing
