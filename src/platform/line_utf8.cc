#include "platform/line_utf8.h"

namespace zarn {

void Utf8Line::comm_send_string(std::string_view bytes) {
  sending_.clear();
  encoder_.encode(bytes, sending_);
  inner_->comm_send_string(sending_);
}

bool Utf8Line::comm_data_waiting() {
  if (read_at_ == received_.size()) {
    received_.clear();
    read_at_ = 0;
  }
  // Take what the line holds until a character is whole, so a key typed as
  // two or three bytes reads as one.
  while (read_at_ == received_.size() && inner_->comm_data_waiting()) {
    decoder_.decode(inner_->comm_read_byte(), received_);
  }
  return read_at_ < received_.size();
}

uint8_t Utf8Line::comm_read_byte() {
  if (read_at_ >= received_.size() && !comm_data_waiting()) return 0;
  return static_cast<uint8_t>(received_[read_at_++]);
}

void Utf8Line::comm_purge_input() {
  inner_->comm_purge_input();
  decoder_.reset();
  received_.clear();
  read_at_ = 0;
}

LineOpener charset_line_opener(LineOpener inner, Charset charset) {
  if (charset == Charset::kCp437) return inner;
  return [inner = std::move(inner), charset](int port, int flow) -> std::unique_ptr<Line> {
    std::unique_ptr<Line> line = inner ? inner(port, flow) : nullptr;
    if (!line || line->comm_type() == kCommNone) return line;
    return std::make_unique<Utf8Line>(std::move(line), charset);
  };
}

}  // namespace zarn
