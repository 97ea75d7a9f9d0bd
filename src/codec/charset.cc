#include "codec/charset.h"

#include <array>

#include "codec/cp437.h"

namespace zarn {
namespace {

constexpr char kUnknown = '?';

constexpr uint8_t kFormFeed = 12;
/// The door's form feed clears the caller's screen and homes the cursor; a
/// UTF-8 terminal does neither, or clears without homing.
constexpr char kClearAndHome[] = "\x1b[2J\x1b[H";

/// The UTF-8 form of every byte as the line sends it: up to three bytes of a
/// glyph (the form feed's seven), built once from the glyph table the
/// console uses.
struct Glyph {
  uint8_t length = 1;
  char bytes[7] = {};
};

bool is_suit(uint8_t b) { return b >= 1 && b <= 6; }
bool translated(uint8_t b) { return is_suit(b) || b == kFormFeed || b >= 0x80; }

std::array<Glyph, 256> make_glyphs() {
  std::array<Glyph, 256> table{};
  for (int b = 0; b < 256; ++b) {
    Glyph& g = table[static_cast<size_t>(b)];
    const auto byte = static_cast<uint8_t>(b);
    std::string utf8 = byte == kFormFeed ? std::string(kClearAndHome)
                       : translated(byte) ? cp437_utf8(byte)
                                          : std::string(1, static_cast<char>(b));
    // Every code page 437 glyph lies in the Basic Multilingual Plane.
    g.length = static_cast<uint8_t>(utf8.size());
    for (size_t i = 0; i < utf8.size() && i < sizeof g.bytes; ++i) g.bytes[i] = utf8[i];
  }
  return table;
}

const std::array<Glyph, 256>& glyphs() {
  static const std::array<Glyph, 256> table = make_glyphs();
  return table;
}

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view charset_name(Charset charset) {
  switch (charset) {
    case Charset::kUtf8: return "utf8";
    case Charset::kUtf8Reencoded: return "utf8 re-encoded";
    case Charset::kCp437: break;
  }
  return "cp437";
}

std::optional<Charset> parse_charset(std::string_view name) {
  std::string lower;
  for (char c : name) lower += lower_ascii(c);
  if (lower.empty() || lower == "cp437") return Charset::kCp437;
  if (lower == "utf8" || lower == "utf-8") return Charset::kUtf8;
  return std::nullopt;
}

void Utf8Encoder::encode(std::string_view bytes, std::string& out) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  out.reserve(out.size() + n + n / 2);
  size_t i = 0;
  while (i < n) {
    // Most output is ASCII: copy a run of it in one go.
    size_t run = i;
    while (run < n && (!translated(p[run]) || (raw_suits_ && is_suit(p[run])))) ++run;
    if (run > i) {
      out.append(bytes.data() + i, run - i);
      i = run;
      continue;
    }
    const Glyph& g = glyphs()[p[i++]];
    out.append(g.bytes, g.length);
  }
}

void Utf8Decoder::decode(uint8_t b, std::string& out) {
  if (needed_ == 0) {
    start(b, out);
    return;
  }
  if (b < low_ || b > high_) {
    // The sequence is broken here; this byte begins afresh.
    needed_ = 0;
    out += kUnknown;
    start(b, out);
    return;
  }
  code_point_ = (code_point_ << 6) | (b & 0x3F);
  low_ = 0x80;
  high_ = 0xBF;
  if (--needed_ > 0) return;
  std::optional<uint8_t> byte = unicode_to_cp437(code_point_);
  out += byte ? static_cast<char>(*byte) : kUnknown;
}

void Utf8Decoder::finish(std::string& out) {
  if (needed_ > 0) out += kUnknown;
  needed_ = 0;
}

void Utf8Decoder::start(uint8_t b, std::string& out) {
  // The ranges of the second byte rule out overlong forms (E0, F0),
  // surrogates (ED) and code points past U+10FFFF (F4).
  low_ = 0x80;
  high_ = 0xBF;
  if (b < 0x80) {
    out += static_cast<char>(b);
  } else if (b >= 0xC2 && b <= 0xDF) {
    needed_ = 1;
    code_point_ = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    needed_ = 2;
    code_point_ = b & 0x0F;
    if (b == 0xE0) low_ = 0xA0;
    if (b == 0xED) high_ = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    needed_ = 3;
    code_point_ = b & 0x07;
    if (b == 0xF0) low_ = 0x90;
    if (b == 0xF4) high_ = 0x8F;
  } else {
    // A continuation byte with nothing to continue, C0, C1 or F5-FF.
    out += kUnknown;
  }
}

bool valid_utf8(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  auto at = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  while (i < n) {
    uint8_t b = at(i);
    if (b < 0x80) {
      ++i;
      continue;
    }
    int more;
    uint8_t low = 0x80, high = 0xBF;  // the range of the byte after the first
    if (b >= 0xC2 && b <= 0xDF) {
      more = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2;
      if (b == 0xE0) low = 0xA0;   // overlong
      if (b == 0xED) high = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3;
      if (b == 0xF0) low = 0x90;   // overlong
      if (b == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    if (n - i <= static_cast<size_t>(more)) return false;
    if (at(i + 1) < low || at(i + 1) > high) return false;
    for (int k = 2; k <= more; ++k) {
      if (at(i + k) < 0x80 || at(i + k) > 0xBF) return false;
    }
    i += more + 1;
  }
  return true;
}

std::string name_to_cp437(std::string_view text) {
  if (!valid_utf8(text)) return std::string(text);
  return utf8_to_cp437(text);
}

std::string utf8_to_cp437(std::string_view text) {
  Utf8Decoder decoder;
  std::string out;
  for (char c : text) decoder.decode(static_cast<uint8_t>(c), out);
  decoder.finish(out);
  return out;
}

}  // namespace zarn
