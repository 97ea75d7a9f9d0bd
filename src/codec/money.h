#pragma once
// Money and score texts. Accounts are held as doubles in memory and as number
// texts (" 1250") in the data files; every amount shown, by the door and by
// the league alike, is written by money_text: "$" and the digits grouped in
// threes, a negative amount with its minus sign first ("-$250").
#include <cstdint>
#include <string>
#include <string_view>

namespace zarn {

/// The longest money text: "$", twelve characters and three commas.
inline constexpr std::size_t kMoneyTextMax = 16;

/// The money text of a number text: the blanks before it skipped, a minus
/// sign first ("-$1,250" of "-1250"), then "$" and the characters grouped in
/// threes from the right as they come ("$1,250" of " 1250"). It works on the
/// text, not on a number: every length is grouped.
std::string money_text(std::string_view number_text);

/// The money text of a whole amount: "$0", "$1,000", "-$250", every int64.
std::string money_text(std::int64_t amount);

/// The door's money text (its screens, bulletins and score list): the money
/// text, or the empty text when more than 12 characters (a sign counted)
/// stand after the blanks, so that it always fits its 16 columns.
std::string format_money(std::string_view number_text);

/// The number text of an account as the data files hold it: whole dollars, a
/// leading space when not negative (" 0", " 1250"), a minus sign otherwise.
std::string score_text(double account);

/// Reads a number text back: leading blanks skipped, then the run of numeric
/// characters (sign, digits, point, exponent); anything else, or nothing, reads 0.
double score_value(std::string_view text);

}  // namespace zarn
