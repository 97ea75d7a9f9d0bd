#include "codec/key_decoder.h"

#include <gtest/gtest.h>

namespace zarn {
namespace {

// Keys rendered as one word each: a plain key as its byte value, an extended
// key as X and the scan code, an Alt key as A and the scan code.
std::string render(const std::vector<ConsoleKey>& keys) {
  std::string out;
  for (const ConsoleKey& k : keys) {
    if (!out.empty()) out += ' ';
    if (k.text.size() == 2 && k.text[0] == '\0') {
      out += (k.alt ? "A" : "X") + std::to_string(static_cast<uint8_t>(k.text[1]));
    } else if (k.text.size() == 1 && !k.alt) {
      out += std::to_string(static_cast<uint8_t>(k.text[0]));
    } else {
      out += "?" + k.text;  // not a shape a console key may take
    }
  }
  return out;
}

// Feeds the pieces at time 0 and then lets every delay run out.
std::string decode(const std::vector<std::string>& pieces, bool utf8 = true) {
  KeyDecoder decoder(utf8);
  std::vector<ConsoleKey> keys;
  for (const std::string& p : pieces) decoder.feed(p, 0, keys);
  decoder.expire(10'000, keys);
  return render(keys);
}

struct Case {
  const char* name;
  std::string input;
  std::string keys;
};

const Case kCases[] = {
    {"printable", "aZ5 ~", "97 90 53 32 126"},
    {"control bytes pass", "\x01\x03\x09\x1A", "1 3 9 26"},
    {"enter", "\r", "13"},
    {"lf is enter", "\n", "13"},
    {"cr lf is one enter", "\r\n", "13"},
    {"two enters", "\r\r", "13 13"},
    {"two lfs", "\n\n", "13 13"},
    {"cr lf cr lf", "\r\n\r\n", "13 13"},
    {"lf after a key after cr", "\ra\n", "13 97 13"},
    {"lf after a swallowed key after cr", "\r\x1b[1;5A\n", "13 13"},
    {"cr cutting a sequence keeps its lf", "\x1b[1\r\n", "13"},
    {"backspace", "\x7F\x08", "8 8"},
    {"nul", std::string("\0", 1), "X3"},
    {"alt-c",
     "\x1b"
     "c",
     "A46"},
    {"alt-c upper",
     "\x1b"
     "C",
     "A46"},
    {"alt-j", "\x1bj", "A36"},
    {"alt-h", "\x1bh", "A35"},
    {"alt-r", "\x1br", "A19"},
    {"alt-x", "\x1bx", "A45"},
    {"alt-q alt-z", "\x1bq\x1bz", "A16 A44"},
    {"alt-minus", "\x1b-", "A130"},
    {"alt-equals", "\x1b=", "A131"},
    {"alt-digits",
     "\x1b"
     "1\x1b"
     "9\x1b"
     "0",
     "A120 A128 A129"},
    {"alt-enter", "\x1b\r", "A28"},
    {"alt without pc code", "\x1b!a", "97"},
    {"up", "\x1b[A", "X72"},
    {"down", "\x1b[B", "X80"},
    {"right", "\x1b[C", "X77"},
    {"left", "\x1b[D", "X75"},
    {"ss3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", "X72 X80 X77 X75"},
    {"home end", "\x1b[H\x1b[F\x1bOH\x1bOF", "X71 X79 X71 X79"},
    {"vt220 home end", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", "X71 X79 X71 X79"},
    {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "X82 X83 X73 X81"},
    {"f1-f4 ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS", "X59 X60 X61 X62"},
    {"f1-f4 vt220", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", "X59 X60 X61 X62"},
    {"f1-f5 linux", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", "X59 X60 X61 X62 X63"},
    {"f5-f10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", "X63 X64 X65 X66 X67 X68"},
    {"shift-tab", "\x1b[Z", "X15"},
    {"explicit no modifier", "\x1b[1;1A", "X72"},
    {"ctrl-up swallowed", "\x1b[1;5Aq", "113"},
    {"shift-f10 swallowed", "\x1b[21;2~q", "113"},
    {"modified ss3 swallowed", "\x1bO2Pq", "113"},
    {"unknown tilde swallowed", "\x1b[99~q", "113"},
    {"unknown final swallowed", "\x1b[5Jq", "113"},
    {"device reply swallowed", "\x1b[?1;2cq", "113"},
    {"intermediate swallowed", "\x1b[1 qq", "113"},
    {"sub-parameters swallowed", "\x1b[1:2Aq", "113"},
    {"long sequence swallowed", "\x1b[11111111111111111111111111111111~q", "113"},
    {"unknown linux key swallowed", "\x1b[[Zq", "113"},
    {"cr cuts a sequence", "\x1b[1\r", "13"},
    {"esc cuts a sequence", "\x1b[1\x1bx", "A45"},
    {"esc esc key",
     "\x1b\x1b"
     "c",
     "27 A46"},
    {"lone esc", "\x1b", "27"},
    {"two lone escs", "\x1b\x1b", "27 27"},
    {"esc [ alone is alt-[", "\x1b[", "A26"},
    {"esc O alone is alt-o", "\x1bO", "A24"},
    {"esc lower o is alt-o", "\x1bo", "A24"},
    {"half a sequence dropped", "\x1b[2", ""},
    {"utf8 e acute", "\xC3\xA9", "130"},
    {"utf8 n tilde", "\xC3\xB1", "164"},
    {"utf8 box corner", "\xE2\x95\x94", "201"},
    {"utf8 pound", "\xC2\xA3", "156"},
    {"utf8 without cp437",
     "\xE2\x82\xAC"
     "a",
     "97"},
    {"utf8 smiley not ctrl-a", "\xE2\x98\xBA", ""},
    {"utf8 four bytes",
     "\xF0\x9F\x98\x80"
     "a",
     "97"},
    {"utf8 cut short",
     "\xC3"
     "a",
     "97"},
    {"utf8 cut by esc", "\xE2\x95\x1bx", "A45"},
    {"utf8 overlong",
     "\xC0\x80\xE0\x80\xA9"
     "a",
     "97"},
    {"utf8 surrogate",
     "\xED\xA0\x80"
     "a",
     "97"},
    {"utf8 stray continuation",
     "\xA9"
     "a",
     "97"},
    {"alt with utf8",
     "\x1b\xC3\xA9"
     "a",
     "97"},
};

TEST(KeyDecoder, WholeByteByByteAndSplitAtEveryPoint) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode({c.input}), c.keys) << "whole";
    std::vector<std::string> bytes;
    for (char b : c.input) bytes.emplace_back(1, b);
    EXPECT_EQ(decode(bytes), c.keys) << "byte by byte";
    for (size_t at = 1; at < c.input.size(); ++at) {
      EXPECT_EQ(decode({c.input.substr(0, at), c.input.substr(at)}), c.keys) << "split at " << at;
    }
  }
}

TEST(KeyDecoder, EscWaitsForTheDelay) {
  KeyDecoder d;
  std::vector<ConsoleKey> keys;
  d.feed("\x1b", 1000, keys);
  EXPECT_EQ(d.ms_until_due(1000), KeyDecoder::kEscDelayMs);
  EXPECT_EQ(d.ms_until_due(1030), KeyDecoder::kEscDelayMs - 30);
  d.expire(1000 + KeyDecoder::kEscDelayMs - 1, keys);
  EXPECT_EQ(render(keys), "");
  d.feed("c", 1000 + KeyDecoder::kEscDelayMs - 1, keys);
  EXPECT_EQ(render(keys), "A46");
  EXPECT_EQ(d.ms_until_due(5000), -1);
}

TEST(KeyDecoder, KeyAfterTheDelayIsEscapeThenTheKey) {
  KeyDecoder d;
  std::vector<ConsoleKey> keys;
  d.feed("\x1b", 0, keys);
  d.feed("c", KeyDecoder::kEscDelayMs, keys);
  EXPECT_EQ(render(keys), "27 99");
}

TEST(KeyDecoder, LoneEscSettlesWithoutFurtherInput) {
  KeyDecoder d;
  std::vector<ConsoleKey> keys;
  d.feed("\x1b", 0, keys);
  d.expire(KeyDecoder::kEscDelayMs, keys);
  EXPECT_EQ(render(keys), "27");
  EXPECT_EQ(d.ms_until_due(100), -1);
  d.expire(1000, keys);
  EXPECT_EQ(render(keys), "27");  // settled once
}

TEST(KeyDecoder, SlowSequenceIsAltBracketThenLetters) {
  KeyDecoder d;
  std::vector<ConsoleKey> keys;
  d.feed("\x1b[", 0, keys);
  d.feed("A", 200, keys);
  EXPECT_EQ(render(keys), "A26 65");
}

TEST(KeyDecoder, PendingUtf8HasNoDeadline) {
  KeyDecoder d;
  std::vector<ConsoleKey> keys;
  d.feed("\xC3", 0, keys);
  EXPECT_EQ(d.ms_until_due(0), -1);
  d.feed("\xA9", 10'000, keys);
  EXPECT_EQ(render(keys), "130");
}

TEST(KeyDecoder, Latin1Terminal) {
  EXPECT_EQ(decode({"\xE9\xF1\xA3"}, false), "130 164 156");
  EXPECT_EQ(decode({"\xA4\xC3\xA9"}, false), "");  // no such glyphs; UTF-8 is not read
  EXPECT_EQ(decode({"\x1b\xE9x"}, false), "120");
}

TEST(KeyDecoder, ResetForgetsPartialKeys) {
  KeyDecoder d;
  std::vector<ConsoleKey> keys;
  d.feed("\r\x1b[", 0, keys);
  d.reset();
  d.feed("A\n", 0, keys);
  EXPECT_EQ(render(keys), "13 65 13");
}

}  // namespace
}  // namespace zarn
