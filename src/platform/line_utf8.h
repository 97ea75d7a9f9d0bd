#pragma once
// The UTF-8 caller's line: a stage between the door and the real line. The
// door, its emulator and its files see code page 437 only; this stage turns
// what goes out into UTF-8 and what comes in back into code page 437. It
// parses nothing: the clears that need a homing are found by the caller's
// screen, which the door feeds first (see clear_leaves_cursor).
#include <memory>
#include <string>

#include "codec/charset.h"
#include "platform/line.h"

namespace zarn {

/// A line that wraps a line, translating both ways; everything else (the
/// carrier, DTR, the wait descriptor) is the wrapped line's.
class Utf8Line : public Line {
 public:
  /// `charset` kUtf8Reencoded keeps the card suits as their bytes.
  explicit Utf8Line(std::unique_ptr<Line> inner, Charset charset = Charset::kUtf8)
      : inner_(std::move(inner)), encoder_(charset == Charset::kUtf8Reencoded) {}
  int comm_type() const override { return inner_->comm_type(); }
  void comm_send_string(std::string_view bytes) override;
  /// True when a whole character (or a byte that passes) is ready; the
  /// first bytes of a character still arriving are held until it is whole.
  bool comm_data_waiting() override;
  uint8_t comm_read_byte() override;
  bool comm_carrier_lost() override { return inner_->comm_carrier_lost(); }
  void comm_set_dtr(bool raise) override { inner_->comm_set_dtr(raise); }
  void comm_purge_input() override;
  void flush() override { inner_->flush(); }
  void comm_close() override { inner_->comm_close(); }
  int wait_fd() const override { return inner_->wait_fd(); }
  bool clear_leaves_cursor() const override { return true; }

 private:
  std::unique_ptr<Line> inner_;
  Utf8Encoder encoder_;
  Utf8Decoder decoder_;
  std::string sending_;   // reused for every write, so sending allocates rarely
  std::string received_;  // code page 437 bytes not yet read
  size_t read_at_ = 0;
};

/// The opener for a call in `charset`: the same lines as `inner` opens, in
/// UTF-8 wrapped by a Utf8Line. The no-line case stays as it is.
LineOpener charset_line_opener(LineOpener inner, Charset charset);

}  // namespace zarn
