#include "codec/charset.h"

#include <gtest/gtest.h>

#include <string>

#include "codec/cp437.h"

namespace zarn {
namespace {

using namespace std::string_literals;

std::string encode(std::string_view bytes) {
  Utf8Encoder encoder;
  std::string out;
  encoder.encode(bytes, out);
  return out;
}

std::string decode(std::string_view bytes) {
  Utf8Decoder decoder;
  std::string out;
  for (char c : bytes) decoder.decode(static_cast<uint8_t>(c), out);
  return out;
}

TEST(Charset, NamesOfTheSets) {
  EXPECT_EQ(parse_charset(""), Charset::kCp437);
  EXPECT_EQ(parse_charset("cp437"), Charset::kCp437);
  EXPECT_EQ(parse_charset("CP437"), Charset::kCp437);
  EXPECT_EQ(parse_charset("utf8"), Charset::kUtf8);
  EXPECT_EQ(parse_charset("UTF-8"), Charset::kUtf8);
  for (const char* bad : {"utf16", "latin1", "cp 437", "utf8 ", "437", "u"}) {
    EXPECT_EQ(parse_charset(bad), std::nullopt) << bad;
  }
}

TEST(Utf8Encoder, EveryByteOnItsOwn) {
  for (int b = 0; b < 256; ++b) {
    if (b == 27) continue;  // starts a sequence; the cases below cover it
    const auto byte = static_cast<uint8_t>(b);
    const bool glyph = (b >= 1 && b <= 6) || b >= 128;
    std::string want = glyph ? cp437_utf8(byte) : std::string(1, static_cast<char>(b));
    if (b == 12) want = "\x1b[2J\x1b[H";  // a form feed clears and homes
    EXPECT_EQ(encode(std::string(1, static_cast<char>(b))), want) << "byte " << b;
  }
}

TEST(Utf8Encoder, ForAReencodingBbsTheSuitsKeepTheirBytes) {
  Utf8Encoder encoder(true);
  std::string out;
  encoder.encode("\x03\x04\x05\x06 \xc4\xb3\f\x01\x02", out);
  EXPECT_EQ(out, "\x03\x04\x05\x06 \u2500\u2502\x1b[2J\x1b[H\x01\x02");
  EXPECT_EQ(charset_name(Charset::kUtf8Reencoded), "utf8 re-encoded");
}

TEST(Utf8Encoder, UpperHalfComesBackThroughTheDecoder) {
  for (int b = 128; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(decode(encode(one)), one) << "byte " << b;
  }
}

struct EncodeCase {
  const char* name;
  std::string in;
  std::string want;
};

const EncodeCase kEncodeCases[] = {
    {"text passes", "Hello, World! 123\r\n", "Hello, World! 123\r\n"},
    {"frame shade", "\xb2\xb2", "\u2593\u2593"},
    {"card suits", "A\x03 K\x04 Q\x05 J\x06", "A\u2665 K\u2666 Q\u2663 J\u2660"},
    {"menu box", "\xda\xc4\xbf", "\u250c\u2500\u2510"},
    {"accented name", "Jos\x82 M\x81ller", "Jos\u00e9 M\u00fcller"},
    {"colour sequence passes", "\x1b[1;31m\x03", "\x1b[1;31m\u2665"},
    {"cursor position passes", "\x1b[12;40H\xc9", "\x1b[12;40H\u2554"},
    // The homing after a clear is the caller's screen's (term/output_test.cc).
    {"a clear passes as it is", "\x1b[0m\x1b[2J", "\x1b[0m\x1b[2J"},
    {"other erases pass", "\x1b[J\x1b[0J\x1b[22J\x1b[K", "\x1b[J\x1b[0J\x1b[22J\x1b[K"},
    {"other controls pass", "\a\b\t\n\r\x00\x07\x0e\x16\x19\x7f"s, "\a\b\t\n\r\x00\x07\x0e\x16\x19\x7f"s},
    // A UTF-8 terminal's form feed neither clears nor homes on every
    // terminal: the chat's page would be written over the card table.
    {"form feed clears and homes", "\f\r\nHi", "\x1b[2J\x1b[H\r\nHi"},
    {"form feed inside a sequence ends it", "\x1b[1\f", "\x1b[1\x1b[2J\x1b[H"},
    {"ESC and a byte that is text", "\x1b\x82\x1b" "7", "\x1b\u00e9\x1b" "7"},
    {"a glyph byte ends a sequence", "\x1b[2\x03J", "\x1b[2\u2665J"},
    {"an upper byte ends a sequence", "\x1b[1;\xb2m", "\x1b[1;\u2593m"},
    {"ESC inside a sequence passes", "\x1b[1\x1b[2J", "\x1b[1\x1b[2J"},
    {"ANSI music passes", "\x1b[MFabc\x0e\xb2", "\x1b[MFabc\x0e\u2593"},
};

TEST(Utf8Encoder, Cases) {
  for (const EncodeCase& c : kEncodeCases) EXPECT_EQ(encode(c.in), c.want) << c.name;
}

TEST(Utf8Encoder, SplitAtEveryPointAndByteByByte) {
  for (const EncodeCase& c : kEncodeCases) {
    for (size_t at = 0; at <= c.in.size(); ++at) {
      Utf8Encoder encoder;
      std::string out;
      encoder.encode(std::string_view(c.in).substr(0, at), out);
      encoder.encode(std::string_view(c.in).substr(at), out);
      EXPECT_EQ(out, c.want) << c.name << ", split at " << at;
    }
    Utf8Encoder encoder;
    std::string out;
    for (char ch : c.in) encoder.encode(std::string_view(&ch, 1), out);
    EXPECT_EQ(out, c.want) << c.name << ", byte by byte";
  }
}

struct DecodeCase {
  const char* name;
  std::string in;
  std::string want;
};

const DecodeCase kDecodeCases[] = {
    {"ASCII passes", "abc 123\r\x1b\x7f\x00"s, "abc 123\r\x1b\x7f\x00"s},
    {"cursor keys pass", "\x1b[D\x1b[C\x1bOA", "\x1b[D\x1b[C\x1bOA"},
    {"two-byte letters", "Jos\u00e9 M\u00fcller", "Jos\x82 M\x81ller"},
    {"three-byte glyphs", "\u2593\u250c\u2500", "\xb2\xda\xc4"},
    {"no-break space", "\u00a0", "\xff"},
    {"beta typed for sharp s", "\u03b2", "\xe1"},
    {"no such glyph: euro", "a\u20acb", "a?b"},
    {"no such glyph: four bytes", "a\U0001F600b", "a?b"},
    {"suit pictures are not keys", "\u2665", "?"},
    {"cut by ASCII keeps the byte", "\xc3" "A", "?A"},
    {"cut by ESC keeps the sequence", "\xe2\x96\x1b[D", "?\x1b[D"},
    {"cut by a new lead", "\xc3\xc3\xa9", "?\x82"},
    {"lone continuation bytes", "\x80\xbf" "a", "??a"},
    {"overlong two bytes", "\xc0\xaf\xc1\xbf", "????"},
    {"overlong three bytes", "\xe0\x80\xaf", "???"},
    {"overlong four bytes", "\xf0\x8f\xbf\xbf", "????"},
    {"surrogate", "\xed\xa0\x80", "???"},
    {"past U+10FFFF", "\xf4\x90\x80\x80", "????"},
    {"bytes that never start one", "\xf5\xfe\xff", "???"},
};

TEST(Utf8Decoder, Cases) {
  for (const DecodeCase& c : kDecodeCases) EXPECT_EQ(decode(c.in), c.want) << c.name;
}

TEST(Utf8Decoder, UnfinishedAtTheEnd) {
  Utf8Decoder decoder;
  std::string out;
  decoder.decode(0xE2, out);
  decoder.decode(0x96, out);
  EXPECT_TRUE(decoder.pending());
  EXPECT_EQ(out, "");
  decoder.finish(out);
  EXPECT_EQ(out, "?");
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(utf8_to_cp437("M\u00fcller\xc3"), "M\x81ller?");
  EXPECT_EQ(utf8_to_cp437("Plain Name"), "Plain Name");
}

TEST(ValidUtf8, WellFormedOnly) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", true}, {"Plain", true}, {"Jos\u00e9", true}, {"\u2593\u2665", true}, {"\U0001F600", true},
      {"Jos\x82", false},          {"\xc3", false},          {"\xc0\xaf", false},  // overlong slash
      {"\xe0\x9f\xbf", false},     {"\xed\xa0\x80", false},  // overlong; a surrogate
      {"\xf4\x90\x80\x80", false}, {"\xf5\x80\x80\x80", false}, {"\xe2\x96", false}, {"\xff", false},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_utf8(c.text), c.valid) << c.text;
}

TEST(Utf8Decoder, ResetForgetsHalfACharacter) {
  Utf8Decoder decoder;
  std::string out;
  decoder.decode(0xC3, out);
  decoder.reset();
  decoder.decode(0xA9, out);  // now a lone continuation
  EXPECT_EQ(out, "?");
}

}  // namespace
}  // namespace zarn
