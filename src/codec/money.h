#pragma once
// Money and score texts. Accounts are held as doubles in memory and as number
// texts (" 1250") in the data files; every amount shown goes through
// format_money, which works on the number text, not on the number.
#include <string>
#include <string_view>

namespace zarn {

/// The longest money text: "$", twelve characters and three commas.
inline constexpr std::size_t kMoneyTextMax = 16;

/// Dollar text of a number text: "$1,250" from " 1250"; empty when the text
/// is too long to group (more than 12 characters after the leading blanks).
std::string format_money(std::string_view number_text);

/// The number text of an account as the data files hold it: whole dollars, a
/// leading space when not negative (" 0", " 1250"), a minus sign otherwise.
std::string score_text(double account);

/// Reads a number text back: leading blanks skipped, then the run of numeric
/// characters (sign, digits, point, exponent); anything else, or nothing, reads 0.
double score_value(std::string_view text);

}  // namespace zarn
