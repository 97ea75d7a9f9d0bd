/*
 * Checks the exactly-one-ordinary-file test against real directory entries. Each test fills a
 * scratch directory of its own, then compares the 1 or 0 that comes back for paths inside it.
 * Names without a wildcard take the direct stat route, while names with "*" or "?" go through the
 * directory scan and the matcher, so several tests try both.
 */
#include "platform/files/file_exists.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/scratch_dir.h"

namespace zarn {
namespace {

namespace fs = std::filesystem;

class FileExistsTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return scratch_.path(name); }
  void make_file(const std::string& name) { std::ofstream(path(name)) << "x\r\n"; }

  testing::ScratchDir scratch_;
  // Bound to a member of scratch_, so it must stay declared after it.
  const fs::path& dir_ = scratch_.dir();
};

TEST_F(FileExistsTest, PlainNameIsOneExactlyWhenAnOrdinaryFileIsThere) {
  make_file("DOOR.SYS");
  fs::create_directory(path("SUBDIR"));
  make_file(".hidden.sys");
  ASSERT_EQ(::mkfifo(path("PIPE").c_str(), 0600), 0);

  EXPECT_EQ(FEXIST(path("DOOR.SYS")), 1);
  EXPECT_EQ(FEXIST(path("door.sys")), 0) << "names are case-sensitive";
  EXPECT_EQ(FEXIST(path("DORINFO1.DEF")), 0);
  EXPECT_EQ(FEXIST(path("SUBDIR")), 0);
  EXPECT_EQ(FEXIST(path(".hidden.sys")), 0);
  EXPECT_EQ(FEXIST(path("PIPE")), 0);
  EXPECT_EQ(FEXIST(dir_.string()), 0);
}

TEST_F(FileExistsTest, ReadOnlyFileCounts) {
  make_file("DOOR.SYS");
  // The test stats the file and never opens it, so permission bits on the file itself make no
  // difference.
  fs::permissions(path("DOOR.SYS"), fs::perms::owner_read);
  EXPECT_EQ(FEXIST(path("DOOR.SYS")), 1);
}

TEST_F(FileExistsTest, SymbolicLinkCountsAsWhatItNames) {
  make_file("real.sys");
  fs::create_directory(path("realdir"));
  fs::create_symlink(path("real.sys"), path("link.sys"));
  fs::create_symlink(path("realdir"), path("linkdir"));
  fs::create_symlink(path("gone.sys"), path("dangling.sys"));
  EXPECT_EQ(FEXIST(path("link.sys")), 1);
  EXPECT_EQ(FEXIST(path("linkdir")), 0);
  EXPECT_EQ(FEXIST(path("dangling.sys")), 0);
  // The scan finds the name, but the stat behind it follows the link to nothing, so the count
  // stays 0.
  EXPECT_EQ(FEXIST(path("dangling*")), 0);
}

TEST_F(FileExistsTest, WildcardMustMatchExactlyOneOrdinaryFile) {
  make_file("DOOR.SYS");
  make_file("DORINFO1.DEF");
  make_file("DORINFO2.DEF");
  make_file(".DORINFO3.DEF");
  fs::create_directory(path("DORINFO4.DEF"));

  struct Case {
    const char* pattern;
    int result;
  };
  // A 0 comes about in different ways: "DORINFO?.DEF" fits two files, "DORINFO4.*" only a
  // directory, "*DORINFO3*" only a hidden name, and "DOOR.SYS?" wants one byte more than the name
  // has.
  const Case cases[] = {
      {"DOOR.*", 1},       {"D??R.SYS", 1},     {"*.SYS", 1},      {"*", 0},          {"DORINFO*.DEF", 0},
      {"DORINFO1.*", 1},   {"DORINFO?.DEF", 0}, {"DORINFO4.*", 0}, {"*DORINFO3*", 0}, {"CHAIN.*", 0},
      {"DOOR.SYS*", 1},    {"DOOR.SYS?", 0},    {"*O*O*.SYS", 1},  {"**.SYS", 1},     {"?", 0},
      {"DORINFO1.DE?", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(FEXIST(path(c.pattern)), c.result) << c.pattern;
}

TEST_F(FileExistsTest, BracketsAndBackslashesAreOrdinaryBytes) {
  make_file("door[1].sys");
  make_file("a\\b.sys");
  EXPECT_EQ(FEXIST(path("door[1].sys")), 1);
  // The star sends this one through the matcher, where the line above needs only a stat.
  EXPECT_EQ(FEXIST(path("door[1]*")), 1);
  EXPECT_EQ(FEXIST(path("door1.*")), 0);
  EXPECT_EQ(FEXIST(path("a\\b.*")), 1);
  EXPECT_EQ(FEXIST(path("a?b.sys")), 1);
}

TEST_F(FileExistsTest, MissingDirectoryAndOddPatternsGiveZero) {
  make_file("DOOR.SYS");
  EXPECT_EQ(FEXIST(path("nodir/DOOR.SYS")), 0);
  EXPECT_EQ(FEXIST(path("nodir/*.SYS")), 0);
  EXPECT_EQ(FEXIST(path("DOOR.SYS/x")), 0) << "a file is not a directory";
  EXPECT_EQ(FEXIST(path("DOOR.SYS/")), 0);
  EXPECT_EQ(FEXIST(dir_.string() + "/"), 0);
  EXPECT_EQ(FEXIST(""), 0);
  // The length 13 (8 + 1 + 4) keeps the NUL and the tail; without it the string would end at
  // "DOOR.SYS" and give 1.
  EXPECT_EQ(FEXIST(path(std::string("DOOR.SYS\0junk", 13))), 0);
  EXPECT_EQ(FEXIST(path(std::string(5000, 'x'))), 0);
  EXPECT_EQ(FEXIST(path(std::string(5000, '*') + "y")), 0);
}

TEST_F(FileExistsTest, NameWithoutDirectoryIsLookedUpInTheWorkingDirectory) {
  make_file("DOOR.SYS");
  fs::path before = fs::current_path();
  // The working directory belongs to the whole process, so it is put back before the results are
  // checked.
  fs::current_path(dir_);
  int plain = FEXIST("DOOR.SYS");
  int wild = FEXIST("DOOR.*");
  int dotted = FEXIST("./DOOR.SYS");
  fs::current_path(before);
  EXPECT_EQ(plain, 1);
  EXPECT_EQ(wild, 1);
  EXPECT_EQ(dotted, 1);
}

}  // namespace
}  // namespace zarn
