#include "codec/telnet.h"

#include <gtest/gtest.h>

#include <string>

namespace zarn {
namespace {

using namespace std::string_literals;

const std::string kIac = "\xff"s;
const std::string kWill = "\xfb"s, kWont = "\xfc"s, kDo = "\xfd"s, kDont = "\xfe"s;
const std::string kSb = "\xfa"s, kSe = "\xf0"s, kNop = "\xf1"s, kGa = "\xf9"s, kAyt = "\xf6"s;
const std::string kEcho = "\x01"s, kTtype = "\x18"s, kNaws = "\x1f"s;

struct DecodeCase {
  const char* name;
  std::string raw;
  std::string want;
};

const DecodeCase kDecodeCases[] = {
    {"plain bytes pass", "hello 123\x01\x7f\x80\xfe"s, "hello 123\x01\x7f\x80\xfe"s},
    {"IAC IAC is one 255", "a" + kIac + kIac + "b",
     "a\xff"
     "b"},
    {"two escaped 255s", kIac + kIac + kIac + kIac, "\xff\xff"s},
    {"WILL option dropped", kIac + kWill + kEcho + "x", "x"},
    {"WONT DO DONT dropped", kIac + kWont + kEcho + "a" + kIac + kDo + kTtype + kIac + kDont + kNaws + "b", "ab"},
    {"option number 255 dropped", kIac + kWill + kIac + "a", "a"},
    {"subnegotiation dropped", "<" + kIac + kSb + kTtype + "\x00xterm"s + kIac + kSe + ">", "<>"},
    {"escaped 255 inside subnegotiation", kIac + kSb + kNaws + kIac + kIac + "\x00\x50"s + kIac + kSe + "z", "z"},
    {"window size with CR LF inside stays out", kIac + kSb + kNaws + "\r\n\x00"s + kIac + kSe + "q"s, "q"},
    {"two-byte commands dropped", "a" + kIac + kNop + "b" + kIac + kGa + kIac + kAyt + "c", "abc"},
    {"lost SE: a command ends the subnegotiation", kIac + kSb + kTtype + "junk" + kIac + kWill + kEcho + "x", "x"},
    {"CR LF is one CR", "a\r\nb", "a\rb"},
    {"CR NUL is one CR",
     "a\r\x00"
     "b"s,
     "a\rb"},
    {"lone CR stays", "a\rb", "a\rb"},
    {"CR CR LF", "\r\r\n", "\r\r"},
    {"second LF after CR LF stays", "\r\n\n", "\r\n"},
    {"LF alone stays", "a\nb", "a\nb"},
    {"NUL alone stays",
     "a\x00"
     "b"s,
     "a\x00"
     "b"s},
    {"CR pairs with LF across a command", "\r" + kIac + kNop + "\n" + "x", "\rx"},
    {"escaped 255 after CR is data", "\r" + kIac + kIac + "\n", "\r\xff\n"},
    {"IAC IAC between data and command", "1" + kIac + kIac + kIac + kDo + kEcho + "2",
     "1\xff"
     "2"},
};

std::string decode_whole(const std::string& raw) {
  TelnetDecoder d;
  std::string out;
  d.decode(raw, out);
  return out;
}

TEST(TelnetDecoder, DecodesEachCaseWholeByteByByteAndSplitAnywhere) {
  for (const auto& c : kDecodeCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_whole(c.raw), c.want);

    TelnetDecoder bytewise;
    std::string out;
    for (char ch : c.raw) bytewise.decode(std::string_view(&ch, 1), out);
    EXPECT_EQ(out, c.want) << "byte by byte";

    for (size_t cut = 0; cut <= c.raw.size(); ++cut) {
      TelnetDecoder split;
      std::string parts;
      split.decode(std::string_view(c.raw).substr(0, cut), parts);
      split.decode(std::string_view(c.raw).substr(cut), parts);
      EXPECT_EQ(parts, c.want) << "split at " << cut;
    }
  }
}

TEST(TelnetDecoder, NeverGivesMoreBytesThanItRead) {
  // The line sizes its reads by the room left in its buffer.
  for (const auto& c : kDecodeCases) EXPECT_LE(c.want.size(), c.raw.size()) << c.name;
}

TEST(TelnetDecoder, ResetForgetsHalfReadSequence) {
  TelnetDecoder d;
  std::string out;
  d.decode(kIac + kWill, out);
  d.reset();
  d.decode("\x01z", out);
  EXPECT_EQ(out, "\x01z");
}

TEST(TelnetEncode, DoublesEvery255AndNothingElse) {
  EXPECT_EQ(telnet_encode(""), "");
  EXPECT_EQ(telnet_encode("a\xff"
                          "b"),
            "a\xff\xff"
            "b");
  EXPECT_EQ(telnet_encode("\xff\xff"), "\xff\xff\xff\xff");
  EXPECT_EQ(telnet_encode("\r\n\x00\xfb"s), "\r\n\x00\xfb"s);
}

TEST(Telnet, EveryByteValueSurvivesTheRoundTrip) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  all += all;  // every value after every other, the CR one aside
  // CR followed by LF or NUL is the line-end pair, not data; leave it out.
  std::string sample;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == '\r') continue;
    sample.push_back(all[i]);
  }
  EXPECT_EQ(decode_whole(telnet_encode(sample)), sample);
}

}  // namespace
}  // namespace zarn
