#pragma once
// Small text operations shared by the door layer and the game: decimal texts
// of numbers, the one number reader, proper-cased names and splitting at a
// delimiter. Texts are code
// page 437 byte strings; only the letters A-Z and a-z ever change case.
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

/// Decimal text of a door integer, minus sign for negatives, no blanks. Door
/// integers are 16 bits wide, so the value is taken modulo 65536 as a signed
/// 16-bit number (32768 reads as -32768).
std::string number_text(int value);

/// The decimal text of a number with a leading blank when not negative
/// (" 45", "-5"), the form numbers held as text take.
std::string str_number(long long value);

/// What read_number found: the value, and whether the text named a number
/// too large for a double (the value then holds only its sign, +1 or -1).
struct NumberRead {
  double value = 0;
  bool overflow = false;
};

/// The leading number of a text, read as the BASIC-era files expect it:
/// blanks, a sign, digits with an optional point, an optional exponent (E or
/// D). Nothing numeric reads 0, and so does a value too small for a double.
/// Locale-independent on purpose.
NumberRead read_number(std::string_view text);

/// The name in proper case: all lower case, then the first letter and every
/// letter after an apostrophe, blank, hyphen or dot raised.
std::string proper_name(std::string_view text);

/// The text split at `delimiter` into at most `max_parts` parts (the count is
/// the size of the result). Parts may be empty; once the maximum is reached
/// by delimited parts the rest of the text is dropped; an empty text, or a
/// maximum of 0 or less, gives no parts.
std::vector<std::string> split_text(std::string_view text, int max_parts, char delimiter);

/// Every control byte of the text (below 32, and 127) becomes "?" in place,
/// so that a name or a path from outside cannot drive the terminal that
/// shows it. The map is fixed: the same text always gives the same result.
void mask_control_bytes(std::string& text);

}  // namespace zarn
