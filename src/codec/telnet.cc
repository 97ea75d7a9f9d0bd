#include "codec/telnet.h"

namespace zarn {

std::string telnet_encode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    out.push_back(c);
    if (static_cast<uint8_t>(c) == telnet::kIac) out.push_back(c);
  }
  return out;
}

void TelnetDecoder::data_byte(uint8_t b, std::string& out) {
  // The caller's Enter arrives as CR NUL or CR LF; the CR must act at once,
  // so it goes out now and its partner is dropped when it follows.
  bool pair = after_cr_ && (b == telnet::kLf || b == telnet::kNul);
  after_cr_ = (b == telnet::kCr);
  if (!pair) out.push_back(static_cast<char>(b));
}

void TelnetDecoder::command_byte(uint8_t b, std::string& out) {
  if (b == telnet::kIac) {
    state_ = State::kData;
    data_byte(b, out);
  } else if (b >= telnet::kWill) {
    state_ = State::kOption;  // WILL, WONT, DO, DONT: one option byte follows
  } else if (b == telnet::kSb) {
    state_ = State::kSub;
  } else {
    state_ = State::kData;  // NOP, GA, AYT and the like: dropped
  }
}

void TelnetDecoder::decode(std::string_view raw, std::string& out) {
  for (char c : raw) {
    uint8_t b = static_cast<uint8_t>(c);
    switch (state_) {
      case State::kData:
        if (b == telnet::kIac) {
          state_ = State::kIac;
        } else {
          data_byte(b, out);
        }
        break;
      case State::kIac:
        command_byte(b, out);
        break;
      case State::kOption:
        state_ = State::kData;
        break;
      case State::kSub:
        if (b == telnet::kIac) state_ = State::kSubIac;
        break;
      case State::kSubIac:
        if (b == telnet::kIac) {
          state_ = State::kSub;  // an escaped 255 inside the subnegotiation
        } else if (b == telnet::kSe) {
          state_ = State::kData;
        } else {
          // A command inside a subnegotiation means the SE was lost; end it
          // here rather than swallow the rest of the call.
          command_byte(b, out);
        }
        break;
    }
  }
}

}  // namespace zarn
