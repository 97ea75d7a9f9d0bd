// The telnet codec fed arbitrary caller streams. The decoder never gives
// more bytes than it was handed, gives the same bytes however the stream is
// cut into reads, and reads back what the encoder wrote (less the LF or NUL
// that pairs with a CR).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codec/telnet.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "telnet invariant broken: %s\n", what);
  std::abort();
}

std::string decode_whole(std::string_view raw) {
  zarn::TelnetDecoder d;
  std::string out;
  d.decode(raw, out);
  if (out.size() > raw.size()) fail("more bytes out than in");
  return out;
}

// Reads of 1 to 8 bytes, in an order the seed picks.
std::string decode_in_pieces(std::string_view raw, uint32_t seed) {
  zarn::TelnetDecoder d;
  std::string out;
  while (!raw.empty()) {
    seed = seed * 1103515245u + 12345u;
    size_t n = std::min<size_t>(raw.size(), 1 + (seed >> 16) % 8);
    size_t before = out.size();
    d.decode(raw.substr(0, n), out);
    if (out.size() - before > n) fail("more bytes out than in, in one read");
    raw.remove_prefix(n);
  }
  return out;
}

// The plain bytes after the caller's Enter pairs (CR LF, CR NUL) became CR.
std::string without_cr_partners(std::string_view bytes) {
  std::string out;
  bool after_cr = false;
  for (char c : bytes) {
    bool partner = after_cr && (c == '\n' || c == '\0');
    after_cr = c == '\r';
    if (!partner) out.push_back(c);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view raw(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::string whole = decode_whole(raw);
  if (decode_in_pieces(raw, data[0]) != whole) fail("the output depends on how the stream was cut");

  const std::string encoded = zarn::telnet_encode(raw);
  size_t iacs = 0;
  for (char c : raw) iacs += static_cast<uint8_t>(c) == zarn::telnet::kIac;
  if (encoded.size() != raw.size() + iacs) fail("the encoder did not double exactly the 255s");
  const std::string expected = without_cr_partners(raw);
  if (decode_whole(encoded) != expected) fail("the decoder does not read back what the encoder wrote");
  if (decode_in_pieces(encoded, data[0] ^ 0x5A) != expected) fail("encoded round trip depends on the cuts");
  return 0;
}
