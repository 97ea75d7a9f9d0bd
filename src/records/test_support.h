#pragma once
// Shared helpers for the records tests: a scratch directory per test.
#include <string>

namespace zarn::test {

/// A fresh directory that is removed, with its files, when the test ends.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  /// The path of `name` inside the directory.
  std::string path(const std::string& name) const;
  /// Writes `bytes` to `name` (test setup, not the code under test).
  void put(const std::string& name, const std::string& bytes) const;
  /// The bytes of `name`, or "<missing>" when it does not exist.
  std::string get(const std::string& name) const;
  /// Makes `name` read-only; returns false when this process may write it
  /// anyway (running as root), so a permission test has nothing to show.
  bool make_read_only(const std::string& name) const;

 private:
  std::string dir_;
};

}  // namespace zarn::test
