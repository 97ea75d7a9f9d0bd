/*
 * Tests the key file's whole life on a real directory: made with its mode, kept when keygen runs
 * again, loaded, and used to sign and verify. The refusals follow, by mode, damage, wrong content
 * and absence, and then the strict length of from_hex.
 */
#include "league/keys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testing/scratch_dir.h"

namespace zarn::league {
namespace {

TEST(LeagueKeys, KeygenWritesAPrivateFileAndNeverReplacesIt) {
  zarn::testing::ScratchDir dir;
  const std::string path = dir.path("league.key");
  const mode_t old_mask = ::umask(0);  // the file's mode is 0600 whatever the umask
  std::string err;
  PublicKey pk{};
  // The result is kept and the umask put back before any ASSERT, since a failing ASSERT leaves the
  // test at once and would leave the changed umask to the tests after it.
  const bool made = make_key_file(path, &pk, &err);
  ::umask(old_mask);
  ASSERT_TRUE(made) << err;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string first = dir.get("league.key");
  // 128 hex digits and the newline.
  EXPECT_EQ(first.size(), 129u);

  PublicKey other{};
  EXPECT_FALSE(make_key_file(path, &other, &err));
  EXPECT_NE(err.find("already there"), std::string::npos) << err;
  EXPECT_EQ(dir.get("league.key"), first);

  SecretKey sk{};
  ASSERT_TRUE(load_secret_key(path, &sk, &err)) << err;
  EXPECT_EQ(public_key_of(sk), pk);
  const Signature sig = sign("scores", sk);
  EXPECT_TRUE(verify("scores", sig, pk));
  EXPECT_FALSE(verify("scoreS", sig, pk));
}

TEST(LeagueKeys, RefusesAKeyOthersMayReadOrADamagedOne) {
  zarn::testing::ScratchDir dir;
  const std::string path = dir.path("league.key");
  std::string err;
  PublicKey pk{};
  ASSERT_TRUE(make_key_file(path, &pk, &err));
  ::chmod(path.c_str(), 0644);
  SecretKey sk{};
  EXPECT_FALSE(load_secret_key(path, &sk, &err));
  EXPECT_NE(err.find("may be read by others"), std::string::npos) << err;
  ::chmod(path.c_str(), 0600);
  std::string text = dir.get("league.key");
  // Digits 0 to 63 are the seed and 64 to 127 the public half. The new digit is still valid hex,
  // so the file decodes and only the comparison of the halves can refuse it.
  text[100] = text[100] == '0' ? '1' : '0';  // in the public half
  // The mode is set again after each put, so that the refusal comes from the content and not from
  // the mode check, which runs first.
  dir.put("league.key", text);
  ::chmod(path.c_str(), 0600);
  EXPECT_FALSE(load_secret_key(path, &sk, &err));
  EXPECT_NE(err.find("damaged"), std::string::npos) << err;
  dir.put("league.key", "not hex\n");
  ::chmod(path.c_str(), 0600);
  EXPECT_FALSE(load_secret_key(path, &sk, &err));
  EXPECT_FALSE(load_secret_key(dir.path("missing.key"), &sk, &err));
  EXPECT_NE(err.find("missing.key: No such file"), std::string::npos) << err;
  EXPECT_EQ(sk, SecretKey{});  // no refused key is ever taken, not even in part
}

TEST(LeagueKeys, HexReadsOnlyItsLength) {
  EXPECT_TRUE(from_hex<32>(std::string(64, 'F')));
  EXPECT_FALSE(from_hex<32>(std::string(63, 'f')));
  EXPECT_FALSE(from_hex<32>(std::string(65, 'f')));
  // The right length with one wrong character, so the digit check is what refuses it.
  EXPECT_FALSE(from_hex<32>(std::string(63, 'f') + "g"));
}

}  // namespace
}  // namespace zarn::league
