#pragma once
// The door's one key type: a key from the console, a monitor or the caller,
// in the PC keyboard's form (a byte, or 0 and a scan code).
#include <algorithm>
#include <deque>
#include <string>

namespace zarn {

/// One key from the console keyboard. `text` is one byte, or two bytes for an
/// extended key: byte 0 and the PC scan code (up 72, down 80, left 75,
/// right 77, F10 68). `alt` is set for Alt keys, which always come as the
/// extended form (Alt-C is 0, 46).
struct ConsoleKey {
  std::string text;
  bool alt = false;
  bool operator==(const ConsoleKey&) const = default;
};

/// PC scan codes of the keys the door gives a meaning to.
namespace scan {
constexpr int kAltC = 46, kAltJ = 36, kAltH = 35, kAltR = 19, kAltX = 45;
constexpr int kAltMinus = 130, kAltEquals = 131;
constexpr int kF10 = 68, kUp = 72, kDown = 80, kLeft = 75, kRight = 77;
}  // namespace scan

/// The F10 key as the keyboard queues hold it.
inline const ConsoleKey kF10Key{std::string{'\0', static_cast<char>(scan::kF10)}, false};

/// Takes the first F10 out of `keys`; false when there is none.
inline bool take_f10_from(std::deque<ConsoleKey>& keys) {
  auto it = std::find(keys.begin(), keys.end(), kF10Key);
  if (it == keys.end()) return false;
  keys.erase(it);
  return true;
}

}  // namespace zarn
