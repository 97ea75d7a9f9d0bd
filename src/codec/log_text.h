#pragma once
// The text of the call log, which is UTF-8 for the sysop's tools (less,
// grep, a web viewer): names are code page 437 bytes and go in as their
// glyphs, and no control byte of any origin (C0, DEL, C1) reaches the file,
// where it could forge a line or drive the terminal that shows it.
#include <string>
#include <string_view>

namespace zarn {

/// A code page 437 text (a caller's name) as UTF-8: bytes 128-255 as their
/// glyphs (0x82 is "é"), bytes 0-31 and 127 as "?".
std::string cp437_log_text(std::string_view cp437);

/// Any text for the log: well-formed UTF-8 (the door's own words, most file
/// names) is kept, its control characters (C0, DEL and C1, U+0080 to
/// U+009F) each as "?"; anything else is taken as code page 437, as
/// cp437_log_text. Applying it twice changes nothing more.
std::string log_text(std::string_view text);

}  // namespace zarn
