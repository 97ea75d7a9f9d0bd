#pragma once
// The layout kit of the texts the door writes in columns (the bulletins,
// the score list, the league's standings): an ANSI sequence, a run of one
// character, a text cut or padded to its column.
#include <string>
#include <string_view>

namespace zarn {

/// ESC followed by `sequence`: esc("[0m") is the byte 27 and "[0m".
std::string esc(std::string_view sequence);

/// `n` copies of `c`; none for a count below one.
std::string repeat(char c, int n);

/// `text` in a column of `width`: cut to it when longer (a row never runs
/// into its neighbour's column), padded with blanks when shorter.
std::string fit(std::string_view text, int width);

}  // namespace zarn
