// The caller's bytes through the answer filter of the terminal question. Fed
// at one moment, nothing that reads as a cursor position report (ESC [ digits
// and ";" then R) ever comes out as keys, no more bytes come out than went
// in, bytes without an ESC come out as they went in, and the reports kept
// stay few; fed with pauses, the filter still never makes up bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codec/terminal_answers.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "answer filter invariant broken: %s\n", what);
  std::abort();
}

/// True when `text` holds ESC [ followed by digits and ";" only, then R.
bool holds_report(std::string_view text) {
  for (size_t at = text.find("\x1b["); at != std::string_view::npos; at = text.find("\x1b[", at + 1)) {
    size_t k = at + 2;
    while (k < text.size() && ((text[k] >= '0' && text[k] <= '9') || text[k] == ';')) ++k;
    if (k < text.size() && text[k] == 'R') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte's low bit: pauses (each 0xFE waits out the filter's gap).
  const bool paused = (data[0] & 1) != 0;
  const std::string_view raw(reinterpret_cast<const char*>(data) + 1, size - 1);

  zarn::AnswerFilter filter;
  std::string out;
  int64_t now = 0;
  for (char c : raw) {
    if (paused && static_cast<uint8_t>(c) == 0xFE) {
      now += zarn::AnswerFilter::kGapMs;
      filter.expire(now, out);
      continue;
    }
    filter.feed(static_cast<uint8_t>(c), now, out);
  }
  now += zarn::AnswerFilter::kGapMs;
  filter.expire(now, out);
  if (filter.ms_until_due(now) != -1) fail("something still held after the gap");
  if (out.size() > raw.size()) fail("more bytes out than in");
  if (filter.reports().size() > zarn::AnswerFilter::kMaxReports) fail("too many reports kept");
  if (!paused && holds_report(out)) fail("a report came out as keys");
  if (!paused && raw.find('\x1b') == std::string_view::npos && out != raw) fail("plain bytes changed");
  (void)zarn::terminal_text(zarn::read_reports(filter.reports()));
  return 0;
}
