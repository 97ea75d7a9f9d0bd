#pragma once
// The sysop monitor's messages: small frames on the call's Unix socket.
// A frame is its body length (2 bytes, high byte first), a type byte and the
// body. Lengths come first and every one is checked before a byte of the
// body is used, so a peer's bytes can never make a reader go past a buffer.
// Pure: bytes in, screens and keys out, no I/O.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/keys.h"
#include "codec/screen.h"

namespace zarn {

/// Frame types. From the call: kInfo first, then the screens as kCells runs
/// closed by kShow; kRefused instead when the peer may not attach. From a
/// monitor: kKey.
namespace frame {
constexpr uint8_t kInfo = 'I', kCells = 'C', kShow = 'S', kRefused = 'R', kKey = 'K';
constexpr size_t kHeader = 3;
/// No body is longer: a whole screen plane (2000 cells) fits with room.
constexpr size_t kMaxBody = 8192;
}  // namespace frame

/// The two screens a console shows (see Console::show_view): plane 0 the
/// door's screen, plane 1 the caller's whole screen.
constexpr int kPlanes = 2;
constexpr int kPlaneCells = kScreenRows * kScreenCols;

/// One frame as read: its type and its body (a view into the reader's
/// buffer, valid until the next call of the reader).
struct Frame {
  uint8_t type = 0;
  std::string_view body;
};

/// Collects a peer's bytes and cuts them into frames. A length above
/// frame::kMaxBody is a broken peer: the reader stays failed.
class FrameReader {
 public:
  /// Appends bytes; false once the reader has failed.
  bool feed(std::string_view bytes);
  /// The next whole frame, if one is there; it stays valid until the next
  /// feed() or next().
  std::optional<Frame> next();
  bool failed() const { return failed_; }
  /// Bytes held for a frame not yet whole.
  size_t pending() const { return buffer_.size() - start_; }

 private:
  std::string buffer_;
  size_t start_ = 0;
  bool failed_ = false;
};

/// What `zarnkrow --monitor` lists for a call.
struct MonitorInfo {
  int node = 0;
  std::string name;      ///< the socket's name: the node number, or "node-pid"
  std::string caller;    ///< code page 437
  int minutes_left = 0;
  std::string activity;  ///< "title", "menu", "card table", "chat"...
  /// The caller's terminal: its character set and what it reported ("utf8
  /// 80x24", "cp437 no answer"); a call of an older door sends none.
  std::string terminal;
  bool operator==(const MonitorInfo&) const = default;
};

/// A frame of the given type around a body (at most frame::kMaxBody bytes).
std::string encode_frame(uint8_t type, std::string_view body);
std::string encode_info(const MonitorInfo& info);
std::optional<MonitorInfo> decode_info(std::string_view body);
std::string encode_key(const ConsoleKey& key);
/// A key as a monitor sent it: one byte, or 0 and a scan code.
std::optional<ConsoleKey> decode_key(std::string_view body);

/// The two screens as the call last sent them, kept by the call (to send
/// what changed) and by the monitor (to draw it).
struct MonitorScreens {
  Screen planes[kPlanes];
};

/// The kCells frames that turn `from` into `to` (every cell when `from` is
/// null), then the kShow frame with both cursors; appended to `out`.
void encode_update(const MonitorScreens* from, const MonitorScreens& to, std::string& out);

/// Applies a kCells or kShow body to `screens`; false for a body that breaks
/// the format (the peer is then dropped). A kShow body sets `shown`.
bool apply_screen_frame(const Frame& f, MonitorScreens& screens, bool& shown);

}  // namespace zarn
