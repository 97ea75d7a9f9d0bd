#pragma once
// The caller's character set. The door speaks code page 437 throughout; a
// caller on a UTF-8 terminal gets the same bytes turned into UTF-8 on the
// way out, and what they type turned back into code page 437 on the way in.
// Pure: bytes in, bytes out, with state carried between calls so a sequence
// split across two writes or reads comes out the same.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarn {

/// The character sets a caller's terminal may speak. kUtf8Reencoded is UTF-8
/// to a BBS that re-encodes it for a code page 437 terminal: its table has no
/// glyphs for the bytes below 32, which it passes on as they are and the
/// terminal draws, so the card suits go out as those bytes.
enum class Charset { kCp437, kUtf8, kUtf8Reencoded };

/// The set's name as the sysop reads it: "cp437", "utf8", "utf8 re-encoded".
std::string_view charset_name(Charset charset);

/// The set a name stands for ("cp437", "utf8" or "utf-8", any case); an empty
/// name is the default, code page 437; nullopt for anything else.
std::optional<Charset> parse_charset(std::string_view name);

/// Code page 437 to UTF-8 for the line: bytes 1-6 (the card suits and faces)
/// and 128-255 become their glyphs, wherever they stand (inside an escape
/// sequence such a byte ends it and counts as text, as on the caller's
/// screen); ASCII, escape sequences included, passes as it is, but for the form
/// feed, which goes out as ESC[2J ESC[H (a UTF-8 terminal clears without
/// homing, or not at all, on a form feed). No state and
/// no parse of its own: the homing after a clear that a UTF-8 terminal needs
/// comes from the caller's screen (DoorOutput), which parses the stream.
class Utf8Encoder {
 public:
  /// `raw_suits`: bytes 1-6 go out as they are (kUtf8Reencoded).
  explicit Utf8Encoder(bool raw_suits = false) : raw_suits_(raw_suits) {}
  /// Appends the UTF-8 form of `bytes` to `out`.
  void encode(std::string_view bytes, std::string& out);

 private:
  bool raw_suits_;
};

/// UTF-8 from the caller to code page 437. A character with no code page 437
/// form becomes "?", and so does a malformed, overlong or cut sequence; the
/// byte that showed a sequence to be broken is read afresh, never swallowed.
/// ASCII (escape sequences and cursor keys included) passes as it is.
class Utf8Decoder {
 public:
  /// Takes one byte and appends what it completes to `out` (0 to 2 bytes).
  void decode(uint8_t b, std::string& out);
  /// Ends the input: a sequence left unfinished becomes "?".
  void finish(std::string& out);
  /// Forgets a sequence in progress.
  void reset() { needed_ = 0; }
  /// True while a sequence waits for more bytes.
  bool pending() const { return needed_ > 0; }

 private:
  void start(uint8_t b, std::string& out);

  int needed_ = 0;           // continuation bytes still to come
  char32_t code_point_ = 0;  // the bits gathered so far
  uint8_t low_ = 0x80, high_ = 0xBF;  // the range the next byte must fall in
};

/// A whole UTF-8 text in code page 437.
std::string utf8_to_cp437(std::string_view text);

/// True when the text is well-formed UTF-8 (no overlong forms, surrogates,
/// cut sequences or code points above U+10FFFF).
bool valid_utf8(std::string_view text);

/// A name from the drop file of a UTF-8 caller in code page 437: turned
/// from UTF-8 where it is valid UTF-8, otherwise already code page 437 (the
/// BBS wrote it so) and kept as it stands.
std::string name_to_cp437(std::string_view text);

}  // namespace zarn
