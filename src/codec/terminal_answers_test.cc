/*
 * Drives AnswerFilter and the verdict functions from tables of byte bursts and report lists, on a
 * made-up clock. run() sends one row's bursts through a fresh filter and returns both of its
 * outputs, the bytes let through and the reports taken out. Two further tests step a filter by
 * hand to pin the timing and the cap on stored reports. The verdict test needs no filter: it hands
 * report lists straight to read_reports() and reports_complete(), then turns the verdict into
 * text. The last test holds the question's bytes to the order the verdict relies on.
 */
#include "codec/terminal_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarn {
namespace {

/// Bytes that arrive together at one time.
struct Burst {
  // Times within a row must not go backwards: the filter measures a gap as this time minus that of
  // the last byte it held.
  int64_t at_ms;
  std::string bytes;
};

struct FilterCase {
  const char* name;
  std::vector<Burst> input;
  std::string passed;                 ///< what reaches the keys, in order
  std::vector<CursorReport> reports;  ///< what was taken out
};

/// Feeds the bursts, settling what is held between them as the door's waits
/// do, and at the end once the gap has passed.
std::pair<std::string, std::vector<CursorReport>> run(const std::vector<Burst>& input) {
  AnswerFilter f;
  std::string out;
  int64_t now = 0;
  for (const Burst& b : input) {
    now = b.at_ms;
    // feed() also expires before it looks at a byte, so this call settles nothing that the first
    // byte of the burst would not.
    f.expire(now, out);
    for (char c : b.bytes) f.feed(static_cast<uint8_t>(c), now, out);
  }
  // A wait of exactly kGapMs is enough, because expire() settles at a difference equal to the gap.
  f.expire(now + AnswerFilter::kGapMs, out);
  // -1 is given in the ground state alone, so this shows that nothing stays held, whatever state
  // the input ended in.
  EXPECT_EQ(f.ms_until_due(now + AnswerFilter::kGapMs), -1);
  return {out, f.reports()};
}

TEST(AnswerFilter, ReportsComeOutAndEverythingElseGoesOnInOrder) {
  const int64_t gap = AnswerFilter::kGapMs;
  // In the row of 40 digits, ESC, "[" and 30 digits fill the 32 bytes of kMaxHeld; the 31st digit
  // starts the dropping, which lasts through the final byte, so only "x" passes. In "ESC [ ESC",
  // the second ESC discards the first two bytes, "51;" fails for want of a column and goes with
  // its R, and "25R" then arrives in the ground state as plain keys.
  const FilterCase cases[] = {
      {"two reports", {{0, "\x1b[12;4R\x1b[24;80R"}}, "", {{12, 4}, {24, 80}}},
      {"keys before, between and after", {{0, "a\x1b[1;1Rb\x1b[25;80Rc"}}, "abc", {{1, 1}, {25, 80}}},
      {"a report split over reads", {{0, "\x1b[2"}, {5, "4;8"}, {9, "0R"}}, "", {{24, 80}}},
      {"a report doubled", {{0, "\x1b[3;1R\x1b[3;1R"}}, "", {{3, 1}, {3, 1}}},
      {"the largest report", {{0, "\x1b[9999;9999R"}}, "", {{9999, 9999}}},
      // Looks like a report, is none: dropped, never keys.
      {"no numbers", {{0, "\x1b[Rx"}}, "x", {}},
      {"one number", {{0, "\x1b[24Rx"}}, "x", {}},
      {"three numbers", {{0, "\x1b[1;2;3Rx"}}, "x", {}},
      {"an empty number", {{0, "\x1b[;80Rx"}}, "x", {}},
      {"a zero", {{0, "\x1b[0;80Rx"}}, "x", {}},
      {"five digits", {{0, "\x1b[12345;80Rx"}}, "x", {}},
      {"a private marker", {{0, "\x1b[?1;2Rx"}}, "x", {}},
      {"too long for any report", {{0, "\x1b[" + std::string(40, '1') + ";1Rx"}}, "x", {}},
      // Cut short: bytes stop in the middle of the numbers.
      {"cut, then nothing", {{0, "\x1b[24;8"}}, "", {}},
      {"cut, then a key", {{0, "\x1b[24;8"}, {gap, "x"}}, "x", {}},
      {"cut, then a report", {{0, "\x1b[24;"}, {gap + 1, "\x1b[24;80R"}}, "", {{24, 80}}},
      // The caller's own keys keep every byte.
      {"cursor keys", {{0, "\x1b[A\x1bOB\x1b[1;5D"}}, "\x1b[A\x1bOB\x1b[1;5D", {}},
      {"a function key", {{0, "\x1b[15~"}}, "\x1b[15~", {}},
      {"a lone ESC is the Escape key", {{0, "\x1b"}}, "\x1b", {}},
      {"ESC [ alone", {{0, "\x1b["}}, "\x1b[", {}},
      {"ESC then a key later", {{0, "\x1b"}, {gap, "["}}, "\x1b[", {}},
      {"ESC ESC", {{0, "\x1b\x1b[1;1R"}}, "", {{1, 1}}},
      {"ESC [ ESC", {{0, "\x1b[\x1b[51;R25R\x1b[25;1RA"}}, "25RA", {{25, 1}}},
      {"a control byte inside", {{0, "\x1b[2\r"}}, "\x1b[2\r", {}},
      {"a high byte inside", {{0, "\x1b[\xe9"}}, "\x1b[\xe9", {}},
      {"a long odd sequence", {{0, "\x1b[" + std::string(40, '1') + "~x"}}, "x", {}},
  };
  for (const FilterCase& c : cases) {
    auto [passed, reports] = run(c.input);
    EXPECT_EQ(passed, c.passed) << c.name;
    EXPECT_EQ(reports, c.reports) << c.name;
  }
}

TEST(AnswerFilter, WhatIsHeldSettlesAfterTheGap) {
  AnswerFilter f;
  std::string out;
  EXPECT_EQ(f.ms_until_due(0), -1);
  f.feed(0x1b, 100, out);
  EXPECT_EQ(f.ms_until_due(100), AnswerFilter::kGapMs);
  // The due time is 100 + 200 = 300 and the clock reads 305; the negative remainder is returned as
  // 0, keeping -1 free to mean that nothing is held.
  EXPECT_EQ(f.ms_until_due(100 + AnswerFilter::kGapMs + 5), 0);
  // One millisecond short: 299 - 100 is 199, so the ESC stays held.
  f.expire(100 + AnswerFilter::kGapMs - 1, out);
  EXPECT_EQ(out, "");
  f.expire(100 + AnswerFilter::kGapMs, out);
  EXPECT_EQ(out, "\x1b");
  // `out` is not cleared, so the single ESC expected below is the one settled earlier; a second
  // would mean that reset() had left this one held.
  f.feed(0x1b, 400, out);
  f.reset();
  f.expire(10000, out);
  EXPECT_EQ(out, "\x1b") << "a purge forgets what was held";
}

TEST(AnswerFilter, ReportsAllCallLongHoldNoMemory) {
  AnswerFilter f;
  std::string out;
  // Reports past the cap are still recognised and swallowed, so `out` stays empty although only
  // the first eight are stored.
  for (int i = 0; i < 10000; ++i)
    for (char c : std::string("\x1b[24;80R")) f.feed(static_cast<uint8_t>(c), i, out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(f.reports().size(), AnswerFilter::kMaxReports);
}

struct VerdictCase {
  const char* name;
  std::vector<CursorReport> reports;
  TerminalReport want;
  bool complete;
  const char* text;
};

TEST(TerminalReport, TheColumnNamesTheSetAndTheCornerTheSize) {
  // A report is {row, column} but the text puts columns first, so {24, 80} shows as "80x24". In
  // "the size alone" the column 80 ends the loop before a charset is read, which leaves the
  // default; in "the first doubled" the second {1, 1} is skipped because the charset is already
  // settled.
  const VerdictCase cases[] = {
      {"UTF-8", {{5, 1}, {24, 80}}, {true, true, Charset::kUtf8, 24, 80}, true, "utf8 80x24"},
      {"code page 437", {{1, 4}, {25, 80}}, {true, true, Charset::kCp437, 25, 80}, true, "cp437 80x25"},
      {"re-encoded", {{1, 2}, {50, 132}}, {true, true, Charset::kUtf8Reencoded, 50, 132}, true,
       "utf8 re-encoded 132x50"},
      {"no answer", {}, {true, false, Charset::kCp437, 0, 0}, false, "cp437 no answer"},
      {"the set alone", {{7, 1}}, {true, true, Charset::kUtf8, 0, 0}, false, "utf8 no size"},
      {"the size alone", {{24, 80}}, {true, true, Charset::kCp437, 24, 80}, true, "cp437 80x24"},
      {"an odd column", {{1, 3}, {24, 80}}, {true, true, Charset::kCp437, 24, 80}, true, "cp437 80x24"},
      {"the first doubled", {{1, 1}, {1, 1}, {24, 80}}, {true, true, Charset::kUtf8, 24, 80}, true, "utf8 80x24"},
      {"the size doubled", {{1, 4}, {24, 80}, {24, 80}}, {true, true, Charset::kCp437, 24, 80}, true,
       "cp437 80x24"},
  };
  for (const VerdictCase& c : cases) {
    EXPECT_EQ(read_reports(c.reports), c.want) << c.name;
    EXPECT_EQ(reports_complete(c.reports), c.complete) << c.name;
    EXPECT_EQ(terminal_text(read_reports(c.reports)), c.text) << c.name;
  }
  EXPECT_EQ(terminal_text(TerminalReport{}), "cp437");
  // The check of `asked` comes first, so a size of zero adds no "no size" here.
  EXPECT_EQ(terminal_text(TerminalReport{false, false, Charset::kUtf8, 0, 0}), "utf8");
}

TEST(TerminalQuestion, StartsAtColumnOneAndEndsCleared) {
  // The carriage return has to lead: the verdict takes the reported column as the width of what
  // was drawn, which holds only from column 1.
  EXPECT_TRUE(kTerminalQuestion.starts_with("\r\xEF\xBB\xBF\x1b[6n"));
  EXPECT_NE(kTerminalQuestion.find("\x1b[255B\x1b[255C\x1b[6n"), std::string_view::npos);
  EXPECT_TRUE(kTerminalQuestion.ends_with("\x1b[2J\x1b[H"));
}

}  // namespace
}  // namespace zarn
