// The question to the caller's terminal at the start of a call: which
// character set it draws and how large its screen is. The answers are cursor
// position reports; the filter takes them out of the caller's bytes for the
// whole call, so one that comes late is never a key either.
#include "codec/charset.h"
#include "door/door.h"
#include "platform/line_utf8.h"

namespace zarn {
namespace {

/// The longest the door waits for the answers before its first screen.
constexpr int64_t kAnswerWaitMs = 1500;
/// The most the caller's keys the wait keeps; a caller who types more ends
/// the wait with what has come (the rest stays on the line).
constexpr size_t kMaxKeptBytes = 4096;

}  // namespace

void Door::ask_terminal() {
  filter_answers_ = true;
  line_->comm_send_string(kTerminalQuestion);
  line_->flush();
  const int64_t deadline = clock().steady_ms() + kAnswerWaitMs;
  for (;;) {
    const int64_t now = clock().steady_ms();
    // What the caller types meanwhile stays in passed_, in order.
    while (passed_.size() < kMaxKeptBytes && line_->comm_data_waiting())
      answers_.feed(line_->comm_read_byte(), now, passed_);
    if (reports_complete(answers_.reports()) || passed_.size() >= kMaxKeptBytes || now >= deadline ||
        line_->comm_carrier_lost())
      break;
    platform_.waiter.wait(static_cast<int>(deadline - now), -1, line_->wait_fd());
  }
  terminal_ = read_reports(answers_.reports());
  if (terminal_.charset != Charset::kCp437) {
    // As for a caller named UTF-8 on the command line (door/caller_charset.h).
    session_.caller_name = name_to_cp437(session_.caller_name);
    session_.bbs_name = name_to_cp437(session_.bbs_name);
    fill_name_texts();
    line_ = std::make_unique<Utf8Line>(std::move(line_), terminal_.charset);
    out_.set_line(line_.get());
    // The keys typed during the question came before the UTF-8 stage.
    passed_ = utf8_to_cp437(std::string_view(passed_).substr(passed_at_));
    passed_at_ = 0;
  }
  if (terminal_.rows > 0 && terminal_.rows < kScreenRows) out_.set_caller_rows(terminal_.rows);
}

}  // namespace zarn
