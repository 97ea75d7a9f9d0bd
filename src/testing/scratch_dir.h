#pragma once
// A scratch directory per test: made fresh under the temporary directory,
// removed with its files when the test ends. A test that runs the door's
// code against its working directory enters it for its life.
#include <filesystem>
#include <string>
#include <vector>

namespace zarn::testing {

/// Whether the test process moves into the scratch directory while it lives
/// (ctest runs every test in a process of its own) and back out at the end.
enum class Enter { kNo, kYes };
inline constexpr Enter kEnterDir = Enter::kYes;

/// A fresh directory that is removed, with its files, when the test ends.
class ScratchDir {
 public:
  explicit ScratchDir(Enter enter = Enter::kNo);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  /// The directory itself.
  const std::filesystem::path& dir() const { return dir_; }
  /// The path of `name` inside the directory.
  std::string path(const std::string& name) const;
  /// Writes `bytes` to `name`, making the folders on the way (test setup,
  /// not the code under test).
  void put(const std::string& name, const std::string& bytes) const;
  /// The bytes of `name`, or "<missing>" when it does not exist.
  std::string get(const std::string& name) const;
  bool has(const std::string& name) const;
  void remove(const std::string& name) const;
  void make_dir(const std::string& name) const;
  /// Every name in the directory, sorted, so a test can see leftover temporaries.
  std::vector<std::string> names() const;
  /// Makes `name` read-only; returns false when this process may write it
  /// anyway (running as root), so a permission test has nothing to show.
  bool make_read_only(const std::string& name) const;
  /// Copies the starter data files (data/ of the sources) into the directory;
  /// false when ZARN_SOURCE_DIR does not name the sources.
  bool copy_starter_data() const;

 private:
  std::filesystem::path dir_;
  std::filesystem::path entered_from_;  ///< empty unless the test entered it
};

/// The sources' root from ZARN_SOURCE_DIR (ctest sets it), or empty.
std::string source_dir();
/// The built door: zarnkrow in ZARN_BINARY_DIR, else beside the test binary.
std::string door_binary();

}  // namespace zarn::testing
