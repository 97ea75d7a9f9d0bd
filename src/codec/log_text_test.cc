// The call log's text: names in code page 437 as UTF-8 glyphs, no control
// byte of any kind left in it.
#include "codec/log_text.h"

#include <gtest/gtest.h>

#include <string>

#include "codec/charset.h"

namespace zarn {
namespace {

TEST(LogText, NamesAsGlyphsAndEveryControlMasked) {
  struct Case {
    const char* what;
    std::string in;
    std::string cp437;  // cp437_log_text
    std::string any;    // log_text
  };
  const Case cases[] = {
      {"plain", "Joe Caller", "Joe Caller", "Joe Caller"},
      {"a code page 437 name", "Jos\x82 \x9A", "Jos\xC3\xA9 \xC3\x9C", "Jos\xC3\xA9 \xC3\x9C"},
      {"box and suits", "\xDA\xC4 \x03", "\xE2\x94\x8C\xE2\x94\x80 ?", "\xE2\x94\x8C\xE2\x94\x80 ?"},
      {"C0 and DEL", "a\nb\rc\x1b[2J\x7f", "a?b?c?[2J?", "a?b?c?[2J?"},
      // Raw C1 bytes are no UTF-8: code page 437 letters.
      {"raw C1 bytes", "x\x85y\x9B", "x\xC3\xA0y\xC2\xA2", "x\xC3\xA0y\xC2\xA2"},
      // UTF-8 text keeps its letters; its C1 controls are masked.
      {"UTF-8 with C1",
       "caf\xC3\xA9 \xC2\x85 \xC2\x9B"
       "1m \xC2\xA0",
       "", "caf\xC3\xA9 ? ?1m \xC2\xA0"},
      {"a path in UTF-8",
       "/srv/b\xC3\xBC"
       "cher/DOOR.SYS",
       "",
       "/srv/b\xC3\xBC"
       "cher/DOOR.SYS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.cp437.empty()) {
      EXPECT_EQ(cp437_log_text(c.in), c.cp437);
    }
    const std::string once = log_text(c.in);
    EXPECT_EQ(once, c.any);
    EXPECT_TRUE(valid_utf8(once));
    EXPECT_EQ(log_text(once), once);
  }
  // Every byte value, alone: valid UTF-8 out, no control character left.
  for (int b = 0; b < 256; ++b) {
    const std::string out = log_text(std::string(1, static_cast<char>(b)));
    EXPECT_TRUE(valid_utf8(out)) << b;
    for (unsigned char o : out) {
      EXPECT_TRUE(o >= 0x20 && o != 0x7F) << b;
    }
    EXPECT_EQ(out.find("\xC2\x80"), std::string::npos);
  }
}

}  // namespace
}  // namespace zarn
