// The UTF-8 caller's character set fed arbitrary bytes both ways. The input
// decoder never gives more bytes than it was handed and never loses a byte
// of ASCII (a key, an escape sequence); the output encoder always sends
// whole UTF-8, gives the same bytes however the writes are cut, and the
// decoder reads its text back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codec/charset.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "charset invariant broken: %s\n", what);
  std::abort();
}

std::string decode(std::string_view raw) {
  zarn::Utf8Decoder d;
  std::string out;
  for (char c : raw) d.decode(static_cast<uint8_t>(c), out);
  d.finish(out);
  return out;
}

/// The ASCII bytes of a text other than "?", which the decoder adds.
std::string ascii_of(std::string_view text) {
  std::string out;
  for (char c : text)
    if (static_cast<uint8_t>(c) < 0x80 && c != '?') out += c;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view raw(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::string decoded = decode(raw);
  if (decoded.size() > raw.size()) fail("more bytes out of the decoder than in");
  if (ascii_of(decoded) != ascii_of(raw)) fail("the decoder lost or made up an ASCII byte");

  zarn::Utf8Encoder whole_encoder;
  std::string whole;
  whole_encoder.encode(raw, whole);
  if (!zarn::valid_utf8(whole)) fail("the encoder sent broken UTF-8");
  zarn::Utf8Encoder cut_encoder;
  std::string cut;
  const size_t at = raw.empty() ? 0 : data[0] % (raw.size() + 1);
  cut_encoder.encode(raw.substr(0, at), cut);
  cut_encoder.encode(raw.substr(at), cut);
  if (cut != whole) fail("the encoder's output depends on how the writes were cut");

  // Text without escape sequences (nor form feeds, which go out as one)
  // comes back as it went, but for the picture glyphs of bytes 1-6, which
  // are not keys.
  std::string text(raw);
  std::string expected(raw);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' || text[i] == '\f') text[i] = expected[i] = ' ';
    if (expected[i] >= 1 && expected[i] <= 6) expected[i] = '?';
  }
  zarn::Utf8Encoder text_encoder;
  std::string sent;
  text_encoder.encode(text, sent);
  if (decode(sent) != expected) fail("the decoder does not read back the encoder's text");
  return 0;
}
