#include "door/caller_charset.h"

#include <gtest/gtest.h>

#include "testing/fakes.h"

namespace zarn::testing {
namespace {

/// What a line the opener gives sends for the byte of the frame's shade.
std::string frame_byte_through(const LineOpener& opener, FakeWorld& world) {
  world.line.sent.clear();
  opener(1, 2)->comm_send_string("\xb2");
  return world.line.sent;
}

TEST(CallerCharset, Utf8TakesNamesToCodePage437AndWrapsAnAnsiLine) {
  FakeWorld world;
  SessionRecord rec = remote_caller("Jos\u00e9 M\u00fcller");
  rec.bbs_name = "Caf\u00e9 BBS";
  LineOpener opener = use_charset(Charset::kUtf8, rec, world.platform.open_line);
  EXPECT_EQ(rec.caller_name, "Jos\x82 M\x81ller");
  EXPECT_EQ(rec.bbs_name, "Caf\x82 BBS");
  EXPECT_EQ(frame_byte_through(opener, world), "\u2593");
}

TEST(CallerCharset, AvatarCallersKeepCodePage437OnTheLine) {
  FakeWorld world;
  SessionRecord rec = remote_caller("M\u00fcller", "2");
  LineOpener opener = use_charset(Charset::kUtf8, rec, world.platform.open_line);
  EXPECT_EQ(rec.caller_name, "M\x81ller");
  EXPECT_EQ(frame_byte_through(opener, world), "\xb2");
}

TEST(CallerCharset, Cp437ChangesNothing) {
  FakeWorld world;
  SessionRecord rec = remote_caller("Jos\x82");
  LineOpener opener = use_charset(Charset::kCp437, rec, world.platform.open_line);
  EXPECT_EQ(rec.caller_name, "Jos\x82");
  EXPECT_EQ(frame_byte_through(opener, world), "\xb2");
}

}  // namespace
}  // namespace zarn::testing
