#pragma once
// Code page 437, the PC character set the door's texts are written in, and
// its meeting points with a Linux terminal: the glyphs as Unicode for a
// UTF-8 terminal, plain ASCII stand-ins for any other, and the way back from
// a character the sysop types to the byte the door knows.
#include <cstdint>
#include <optional>
#include <string>

namespace zarn {

/// The glyph a PC screen shows for the byte, as a Unicode code point
/// (byte 0 shows as a blank, 1-31 and 127 as the PC's picture glyphs).
char32_t cp437_to_unicode(uint8_t byte);

/// The UTF-8 bytes of one code point (surrogates and values past U+10FFFF
/// become U+FFFD, so the output is always valid UTF-8).
std::string utf8_encode(char32_t code_point);

/// The UTF-8 bytes of the glyph of one screen cell's byte.
std::string cp437_utf8(uint8_t byte);

/// A printable ASCII character that looks like the byte's glyph, for
/// terminals that cannot show Unicode (box drawing as + - |, shades and
/// blocks as #, accented letters as their base letters).
char cp437_ascii(uint8_t byte);

/// The byte 128-255 whose glyph is the code point, for keys typed as
/// non-ASCII characters; nullopt when code page 437 has no such glyph.
/// ASCII and the picture glyphs of the control bytes are not mapped: those
/// bytes come from the keyboard as themselves.
std::optional<uint8_t> unicode_to_cp437(char32_t code_point);

/// The single-line box glyphs the score and league bulletins frame with.
namespace box {
constexpr char kTopLeft = '\xDA';
constexpr char kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';
constexpr char kHorizontal = '\xC4';
constexpr char kVertical = '\xB3';
constexpr char kTeeLeft = '\xC3';
constexpr char kTeeRight = '\xB4';
}  // namespace box

}  // namespace zarn
