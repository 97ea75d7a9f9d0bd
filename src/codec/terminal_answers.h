#pragma once
// Asking the caller's terminal what it is: the question's bytes, the cursor
// position reports it answers with, taken out of the caller's input, and what
// the answers say (the character set and the screen's size). Pure: bytes and
// the time they were read go in; keys, answers and the verdict come out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/charset.h"

namespace zarn {

/// The question, in one write: at column 1 the UTF-8 zero-width no-break
/// space (a UTF-8 terminal's cursor stays put, a code page 437 terminal draws
/// three glyphs) and a cursor position request, then the cursor as far down
/// and right as it goes and a second request (the screen's size), then a
/// clear, so nothing of the question stays in view.
inline constexpr std::string_view kTerminalQuestion =
    "\r\xEF\xBB\xBF\x1b[6n\x1b[255B\x1b[255C\x1b[6n\x1b[2J\x1b[H";

/// One cursor position report, ESC [ row ; column R.
struct CursorReport {
  int row = 0;
  int col = 0;
  bool operator==(const CursorReport&) const = default;
};

/// Takes the cursor position reports out of the caller's bytes, wherever
/// they come (during the question, late, twice), and hands every other byte
/// on in order. A report's bytes are held until they are known to be one; a
/// sequence that turns out to be something else (a cursor key, a function
/// key) is handed on whole, as it came. Nothing that looks like a report is
/// ever handed on: a malformed one (no numbers, too many, too long) is
/// dropped with its final R, and so is one cut short (bytes stop coming for
/// kGapMs in the middle of its numbers). A lone ESC, or ESC [, is handed on
/// once kGapMs passes with nothing after it (the Escape key); a sequence that
/// another ESC cuts short is dropped.
class AnswerFilter {
 public:
  /// Bytes of one sequence arrive together; a pause this long ends it.
  static constexpr int64_t kGapMs = 200;

  /// One byte read at `now_ms`; the bytes it lets through go to `out`.
  void feed(uint8_t b, int64_t now_ms, std::string& out);
  /// Settles what is held once kGapMs has passed by `now_ms`.
  void expire(int64_t now_ms, std::string& out);
  /// Milliseconds from `now_ms` until what is held settles (0 when overdue),
  /// or -1 when nothing is held.
  int64_t ms_until_due(int64_t now_ms) const;
  /// Forgets what is held (the input was purged).
  void reset();

  /// The first reports taken (at most kMaxReports: the verdict needs the
  /// first few, and a caller sending reports all call long holds no memory).
  const std::vector<CursorReport>& reports() const { return reports_; }
  static constexpr size_t kMaxReports = 8;

 private:
  /// A report's parameters are at most "9999;9999"; a sequence that holds
  /// more than this is no report and is dropped up to its final byte.
  static constexpr size_t kMaxHeld = 32;

  enum class State : uint8_t { kGround, kEscape, kSequence, kDropping };

  void settle(std::string& out);
  void finish(uint8_t final_byte, std::string& out);

  State state_ = State::kGround;
  std::string held_;       // ESC, "[" and the parameter bytes
  bool odd_ = false;       // a parameter byte that is no digit or ";"
  int64_t last_ms_ = 0;    // when the last held byte came
  std::vector<CursorReport> reports_;
};

/// What the terminal's answers said.
struct TerminalReport {
  bool asked = false;     ///< the question went out
  bool answered = false;  ///< at least one report came in time
  Charset charset = Charset::kCp437;
  int rows = 0;  ///< the screen's size; 0 when not reported
  int cols = 0;
  bool operator==(const TerminalReport&) const = default;
};

/// The verdict on the reports that came, in order. The first report at
/// column 1 to 4 answers the zero-width space: 1 UTF-8, 2 UTF-8 through a
/// BBS that re-encodes it for a code page 437 terminal, anything else code
/// page 437. The first report past column 4 is the screen's size (the cursor
/// went to the far corner); a terminal answers in order, so nothing is
/// awaited after it. Nothing at all: code page 437.
TerminalReport read_reports(const std::vector<CursorReport>& reports);

/// True once the reports hold the screen's size: the last answer has come.
bool reports_complete(const std::vector<CursorReport>& reports);

/// What was found, as the monitor's listing and the call log show it:
/// "utf8 80x24", "cp437 no answer", "utf8 re-encoded 132x50", "cp437 no size";
/// a set that was not asked for is its name alone ("cp437", "utf8").
std::string terminal_text(const TerminalReport& report);

}  // namespace zarn
