#include "codec/terminal_answers.h"

namespace zarn {
namespace {

constexpr uint8_t kEscape = 0x1B;
constexpr char kCsiStart[] = "\x1b[";
constexpr int kMaxDigits = 4;

bool parameter_byte(uint8_t b) { return b >= 0x20 && b <= 0x3F; }
bool final_byte(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool report_byte(uint8_t b) { return (b >= '0' && b <= '9') || b == ';'; }

/// "row;col" with 1 to 4 digits each and both at least 1.
std::optional<CursorReport> parse_report(std::string_view params) {
  const size_t semi = params.find(';');
  if (semi == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view digits) -> std::optional<int> {
    if (digits.empty() || digits.size() > static_cast<size_t>(kMaxDigits)) return std::nullopt;
    int v = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    return v >= 1 ? std::optional<int>(v) : std::nullopt;
  };
  std::optional<int> row = number(params.substr(0, semi));
  std::optional<int> col = number(params.substr(semi + 1));
  if (!row || !col) return std::nullopt;
  return CursorReport{*row, *col};
}

}  // namespace

void AnswerFilter::feed(uint8_t b, int64_t now_ms, std::string& out) {
  // A pause ends what was held before this byte is looked at.
  expire(now_ms, out);
  switch (state_) {
    case State::kGround:
      if (b == kEscape) {
        state_ = State::kEscape;
        held_.assign(1, static_cast<char>(b));
        last_ms_ = now_ms;
        return;
      }
      out += static_cast<char>(b);
      return;
    case State::kEscape:
      if (b == '[') {
        state_ = State::kSequence;
        held_ += '[';
        odd_ = false;
        last_ms_ = now_ms;
        return;
      }
      break;
    case State::kSequence:
      if (parameter_byte(b)) {
        if (held_.size() >= kMaxHeld) {
          state_ = State::kDropping;
          held_.clear();
        } else {
          held_ += static_cast<char>(b);
          if (!report_byte(b)) odd_ = true;
        }
        last_ms_ = now_ms;
        return;
      }
      if (final_byte(b)) {
        finish(b, out);
        return;
      }
      break;
    case State::kDropping:
      last_ms_ = now_ms;
      if (parameter_byte(b)) return;
      state_ = State::kGround;
      if (final_byte(b)) return;
      break;
  }
  // This byte ends what was held, which goes on as it came; the byte itself
  // is looked at afresh. An ESC starts another sequence: what it cut short
  // is dropped, so the bytes let through never join with the next ones into
  // a report (ESC [ ESC [ 1 ; R 2 5 R would).
  if (b != kEscape) out += held_;
  held_.clear();
  state_ = State::kGround;
  feed(b, now_ms, out);
}

void AnswerFilter::finish(uint8_t final, std::string& out) {
  std::string_view params = std::string_view(held_).substr(sizeof kCsiStart - 1);
  if (final == 'R') {
    // A report, or something that looks like one: never a key.
    std::optional<CursorReport> report = odd_ ? std::nullopt : parse_report(params);
    if (report && reports_.size() < kMaxReports) reports_.push_back(*report);
  } else {
    out += held_;
    out += static_cast<char>(final);
  }
  held_.clear();
  state_ = State::kGround;
}

void AnswerFilter::settle(std::string& out) {
  // ESC and ESC [ alone are keys; the numbers of a report cut short are not.
  const bool cut_report = state_ == State::kSequence && held_.size() > sizeof kCsiStart - 1 && !odd_;
  if (state_ != State::kDropping && !cut_report) out += held_;
  held_.clear();
  state_ = State::kGround;
}

void AnswerFilter::expire(int64_t now_ms, std::string& out) {
  if (state_ != State::kGround && now_ms - last_ms_ >= kGapMs) settle(out);
}

int64_t AnswerFilter::ms_until_due(int64_t now_ms) const {
  if (state_ == State::kGround) return -1;
  const int64_t due = last_ms_ + kGapMs - now_ms;
  return due > 0 ? due : 0;
}

void AnswerFilter::reset() {
  held_.clear();
  state_ = State::kGround;
}

TerminalReport read_reports(const std::vector<CursorReport>& reports) {
  TerminalReport r;
  r.asked = true;
  r.answered = !reports.empty();
  bool charset_seen = false;
  for (const CursorReport& report : reports) {
    if (report.col > 4) {
      r.rows = report.row;
      r.cols = report.col;
      break;
    }
    if (charset_seen) continue;
    charset_seen = true;
    r.charset = report.col == 1 ? Charset::kUtf8 : report.col == 2 ? Charset::kUtf8Reencoded : Charset::kCp437;
  }
  return r;
}

bool reports_complete(const std::vector<CursorReport>& reports) {
  for (const CursorReport& report : reports)
    if (report.col > 4) return true;
  return false;
}

std::string terminal_text(const TerminalReport& report) {
  std::string text(charset_name(report.charset));
  if (!report.asked) return text;
  if (!report.answered) return text + " no answer";
  if (report.rows == 0) return text + " no size";
  return text + " " + std::to_string(report.cols) + "x" + std::to_string(report.rows);
}

}  // namespace zarn
