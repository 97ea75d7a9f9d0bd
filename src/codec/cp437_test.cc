#include "codec/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace zarn {
namespace {

TEST(Cp437, GlyphsOfTheBytesTheDoorDrawsWith) {
  struct Case {
    uint8_t byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x04, U'\u2666'}, {0x05, U'\u2663'}, {0x06, U'\u2660'},
      {0x0D, U'\u266A'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},
      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'},
      {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xFA, U'\u00B7'},
      {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uint32_t(cp437_to_unicode(c.byte)), uint32_t(c.glyph)) << "byte " << int(c.byte);
  }
}

TEST(Cp437, EveryByteButZeroHasItsOwnGlyph) {
  // A slip in the table usually repeats a neighbour's code point.
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    EXPECT_TRUE(seen.insert(cp437_to_unicode(static_cast<uint8_t>(b))).second) << "byte " << b;
  }
}

TEST(Cp437, Utf8EncodingAtEachLengthBoundary) {
  struct Case {
    char32_t cp;
    std::string bytes;
  };
  const Case cases[] = {
      {U'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x2665, "\xE2\x99\xA5"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_encode(c.cp), c.bytes) << std::hex << uint32_t(c.cp);
  EXPECT_EQ(cp437_utf8(0x03), "\xE2\x99\xA5");
  EXPECT_EQ(cp437_utf8(0x00), " ");
}

TEST(Cp437, UpperHalfRoundTripsFromUnicode) {
  for (int b = 0x80; b < 256; ++b) {
    auto back = unicode_to_cp437(cp437_to_unicode(static_cast<uint8_t>(b)));
    ASSERT_TRUE(back.has_value()) << "byte " << b;
    EXPECT_EQ(*back, b);
  }
}

TEST(Cp437, TypedCharactersWithoutAnUpperHalfByte) {
  EXPECT_FALSE(unicode_to_cp437(U'a'));          // ASCII comes as itself
  EXPECT_FALSE(unicode_to_cp437(U'\u263A'));     // would turn into Ctrl-A
  EXPECT_FALSE(unicode_to_cp437(U'\u2302'));     // would turn into Delete
  EXPECT_FALSE(unicode_to_cp437(U'\u20AC'));     // the euro sign
  EXPECT_EQ(unicode_to_cp437(U'\u03B2'), 0xE1);  // beta for the sharp s
}

TEST(Cp437, AsciiStandIns) {
  struct Case {
    uint8_t byte;
    char ascii;
  };
  const Case cases[] = {
      {0x00, ' '}, {0x03, 'h'}, {0x04, 'd'}, {0x05, 'c'}, {0x06, 's'}, {0x18, '^'}, {0x1A, '>'},
      {0x7F, '^'}, {0x82, 'e'}, {0x8E, 'A'}, {0xA4, 'n'}, {0xB0, '#'}, {0xB2, '#'}, {0xB3, '|'},
      {0xBA, '|'}, {0xC4, '-'}, {0xCD, '-'}, {0xC9, '+'}, {0xC5, '+'}, {0xD9, '+'}, {0xDA, '+'},
      {0xDB, '#'}, {0xDF, '#'}, {0xFE, '#'}, {0xFF, ' '},
  };
  for (const Case& c : cases) EXPECT_EQ(cp437_ascii(c.byte), c.ascii) << "byte " << int(c.byte);
  for (int b = 0; b < 256; ++b) {
    char a = cp437_ascii(static_cast<uint8_t>(b));
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << "byte " << b;
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(a, b);
    }
  }
}

}  // namespace
}  // namespace zarn
