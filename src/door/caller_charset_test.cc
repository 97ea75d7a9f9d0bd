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

// A BBS that writes its drop files in code page 437 whatever the caller's
// terminal: the name must stay his, or he gets a second row with $0.
TEST(CallerCharset, ANameThatIsNotUtf8IsCodePage437AsItStands) {
  struct Case {
    std::string name, want;
  };
  const Case cases[] = {
      {"Jos\x82 Tester", "Jos\x82 Tester"},  // a lone continuation byte
      {"M\x81ller \xe1", "M\x81ller \xe1"},  // \xe1 cut short at the end
      {"\xc3\xa9t\xc3", "\xc3\xa9t\xc3"},    // valid at first, cut at the end
      {"\xe0\x80\x80x", "\xe0\x80\x80x"},    // an overlong form
      {"Caf\u00e9 \u20ac", "Caf\x82 ?"},     // valid UTF-8: translated
  };
  for (const Case& c : cases) {
    FakeWorld world;
    SessionRecord rec = remote_caller(c.name);
    rec.bbs_name = c.name;
    use_charset(Charset::kUtf8, rec, world.platform.open_line);
    EXPECT_EQ(rec.caller_name, c.want);
    EXPECT_EQ(rec.bbs_name, c.want);
  }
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
