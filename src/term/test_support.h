#pragma once
// Helpers for the term tests: byte strings built from codes, and the local
// terminal rendered as a short text that a case compares whole.
#include <initializer_list>
#include <string>
#include <string_view>

#include "term/local_terminal.h"

namespace zarn::testing {

/// The ESC byte, for ANSI sequences written as kEsc + "[1;33m".
inline const std::string kEsc = "\x1b";
/// The AVATAR command introducer; kAvatar + bytes({8, 5, 10}) locates.
inline const std::string kAvatar = "\x16";
/// The AVATAR repeat-character introducer.
inline const std::string kRepeat = "\x19";

/// A byte string from byte values 0-255, so codes read as numbers.
std::string bytes(std::initializer_list<int> values);

/// The ANSI sequence that puts the cursor at row, column.
inline std::string at(int row, int col) { return kEsc + "[" + std::to_string(row) + ";" + std::to_string(col) + "H"; }

/// The emulator's whole visible state: "cursor R,C attr A" and then, one per
/// "; ", each run of cells that differ from a blank in attribute 7, as
/// "R,C [text]" for attribute 7 or "R,C [text]/A" otherwise (trailing blanks
/// of a run trimmed, bytes outside 32-126 as \xNN). Rows outside the window
/// show up too, so a stray write anywhere changes the text.
std::string snapshot(const LocalTerminal& term);

/// Row r as 80 characters, attributes ignored.
std::string row_text(const LocalTerminal& term, int row);

/// "; R,1 [80 blanks]/A" for each row first..last: a cleared window.
std::string blank_rows(int first, int last, int attr);

/// One emulator case: a fresh terminal (window rows 1-23), `setup` fed
/// whole, then `input`, after which the snapshot must be `expected`.
struct TermCase {
  std::string name;
  std::string setup;
  std::string input;
  std::string expected;
};

/// How the fresh terminal of a case is set up.
struct TermOptions {
  int last_door_row = 23;
  bool mono_display = false;
  bool avatar_interpret = true;
};

/// Checks a case with `input` fed whole, byte by byte through emulate_byte,
/// and split in two at every point, since the states must carry over
/// between calls.
void expect_case(const TermCase& c, const TermOptions& options = {});

}  // namespace zarn::testing
