// Whole calls in a working directory the sysop has arranged: data files and
// bulletins that are symbolic links into other folders, and a directory made
// read-only with the files in it left writable.
#include <gtest/gtest.h>

#include <filesystem>

#include "call/test_support.h"
#include "records/bulletins.h"
#include "records/player_file.h"
#include "testing/other_user.h"

namespace zarn::testing {
namespace {

namespace fs = std::filesystem;

std::string plain_bulletin_after_john() {
  PlayerTable table = parse_player_file(players_after_john(), "", kToday);
  return ascii_bulletin(table);
}

bool has_temporary(const fs::path& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.path().filename().string().find(".tmp") != std::string::npos) return true;
  }
  return false;
}

// A bulletin linked into the BBS's text folder became a plain file after one
// call, and the BBS kept showing the old bulletin.
TEST(LinkedFiles, LinksStayAndTheirTargetsGetTheNewBytes) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  dir.make_dir("data");
  dir.make_dir("text");
  const fs::path top = fs::current_path();
  fs::rename("ZARN.dat", "data/ZARN.dat");
  fs::create_symlink("data/ZARN.dat", "ZARN.dat");
  dir.put("text/scores.asc", "last week's bulletin\r\n");
  fs::create_symlink(top / "text/scores.asc", kAsciiName);
  WholeCall call;
  call.keys("\r\r4");
  ASSERT_TRUE(call.run());
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status("ZARN.dat")));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(kAsciiName)));
  EXPECT_EQ(dir.get("data/ZARN.dat"), players_after_john());
  EXPECT_EQ(dir.get("text/scores.asc"), plain_bulletin_after_john());
  EXPECT_FALSE(dir.has("ZARN.Err"));
  EXPECT_FALSE(has_temporary(top));
}

// With the directory read-only every call ended in "Error  70" and no
// caller's money was saved. Root writes into any directory, so the call runs
// as "nobody" there.
TEST(ReadOnlyFolder, WritableFilesStillSaveTheCaller) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  dir.put(kAnsiName, "old\r\n");
  dir.put(kAsciiName, "old\r\n");
  const fs::path top = fs::current_path();
  const auto writable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
  for (const auto& e : fs::directory_iterator(top)) fs::permissions(e.path(), writable);
  fs::permissions(top, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  int r = run_as_other_user([] {
    WholeCall call;
    call.keys("\r\r4");
    return call.run() ? 0 : 1;
  });
  fs::permissions(top, fs::perms::owner_all, fs::perm_options::add);
  if (r == kCannotDropRoot) GTEST_SKIP() << "cannot give up root's rights";
  EXPECT_EQ(r, 0);
  EXPECT_EQ(dir.get("ZARN.dat"), players_after_john());
  EXPECT_EQ(dir.get(kAsciiName), plain_bulletin_after_john());
  EXPECT_FALSE(dir.has("ZARN.Err"));
  EXPECT_FALSE(dir.has("ZARN.lck"));
}

}  // namespace
}  // namespace zarn::testing
