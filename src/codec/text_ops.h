#pragma once
// Small text operations shared by the door layer and the game: decimal texts
// of numbers, the one number reader, proper-cased names and splitting at a
// delimiter. Texts are code
// page 437 byte strings; only the letters A-Z and a-z ever change case.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

/// How read_integer takes its text. The default is the strictest form: the
/// whole text, decimal digits and nothing else (leading zeros allowed).
struct IntegerForm {
  bool blanks = false;     ///< leading blanks and tabs skipped
  bool minus = false;      ///< a leading "-" taken as the sign ("+" never is one)
  bool prefix = false;     ///< other text may follow the digits (`end` tells where they stopped)
  bool canonical = false;  ///< only the text std::to_string writes: no leading zero, no "-0"
  int base = 10;           ///< 10, or 16 (0-9, A-F, a-f)
};

/// What read_integer found.
template <class T>
struct IntegerRead {
  T value{};                  ///< the number, or the bound it passed when out_of_range; 0 for no digit
  std::size_t end = 0;        ///< characters read (blanks, sign, digits); 0 when there was no digit
  bool ok = false;            ///< a number of the form, within the range
  bool out_of_range = false;  ///< the digits named a number outside the range (however many)
};

namespace number_detail {
struct Scan {
  std::uint64_t magnitude = 0;
  bool negative = false;
  bool too_large = false;  // beyond 64 bits
  bool form_ok = false;    // digits found, the whole text when asked, canonical when asked
  std::size_t end = 0;
};
Scan scan_integer(std::string_view text, IntegerForm form);
}  // namespace number_detail

/// The integer form of the number reader: the one place a text becomes an
/// integer. The range is [min, max] (the type's own by default); a number
/// outside it, at any length, is refused with out_of_range set and the bound
/// it passed as the value, so a caller that holds at the limit takes the
/// value and one that refuses takes `ok`. Locale-independent.
template <std::integral T>
IntegerRead<T> read_integer(std::string_view text, IntegerForm form = {}, T min = std::numeric_limits<T>::min(),
                            T max = std::numeric_limits<T>::max()) {
  const number_detail::Scan s = number_detail::scan_integer(text, form);
  IntegerRead<T> r;
  r.end = s.end;
  if (s.end == 0) return r;
  bool below = false;
  bool above = false;
  if (!s.negative || s.magnitude == 0) {
    above = s.too_large || std::cmp_greater(s.magnitude, max);
    below = !above && std::cmp_less(s.magnitude, min);
    if (!above && !below) r.value = static_cast<T>(s.magnitude);
  } else if (s.too_large || s.magnitude - 1 > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    below = true;
  } else {
    const std::int64_t v = -static_cast<std::int64_t>(s.magnitude - 1) - 1;
    below = std::cmp_less(v, min);
    above = std::cmp_greater(v, max);
    if (!above && !below) r.value = static_cast<T>(v);
  }
  if (below || above) {
    r.value = below ? min : max;
    r.out_of_range = true;
    return r;
  }
  r.ok = s.form_ok;
  return r;
}

/// The whole text as decimal digits alone (no blank, no sign) within
/// [min, max], else nullopt: names, descriptors, ports and process ids.
template <std::integral T>
std::optional<T> digits_value(std::string_view text, T min, T max) {
  const IntegerRead<T> r = read_integer<T>(text, {}, min, max);
  return r.ok ? std::optional<T>(r.value) : std::nullopt;
}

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
