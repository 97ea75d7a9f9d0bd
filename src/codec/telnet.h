#pragma once
// Telnet framing for a connection the BBS handed over with the session
// already negotiated: the door only has to keep byte 255 and the caller's
// line ends straight. Pure: bytes in, bytes out, no descriptor.
#include <cstdint>
#include <string>
#include <string_view>

namespace zarn {

/// Telnet command bytes the codec knows by name.
namespace telnet {
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251;
constexpr uint8_t kSb = 250, kSe = 240;
constexpr uint8_t kCr = 13, kLf = 10, kNul = 0;
}  // namespace telnet

/// Doubles every byte 255, so the caller's client reads it as data.
std::string telnet_encode(std::string_view bytes);

/// Turns the caller's telnet stream back into plain bytes. The state
/// carries over between calls, so a sequence split across reads still works.
class TelnetDecoder {
 public:
  /// Appends the data bytes found in `raw` to `out`; never more bytes than
  /// `raw` holds.
  void decode(std::string_view raw, std::string& out);
  /// Forgets any half-read sequence (not the CR pairing).
  void reset() { state_ = State::kData; }

 private:
  enum class State { kData, kIac, kOption, kSub, kSubIac };
  void data_byte(uint8_t b, std::string& out);
  void command_byte(uint8_t b, std::string& out);

  State state_ = State::kData;
  bool after_cr_ = false;  // a CR was delivered; an LF or NUL next is its pair
};

}  // namespace zarn
