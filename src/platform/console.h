#pragma once
// The console seam: the sysop's screen and keyboard. The real one draws the
// cells on the controlling terminal; the fake records them for tests.
#include <algorithm>
#include <deque>
#include <optional>
#include <string>

#include "platform/screen.h"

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

class Console {
 public:
  virtual ~Console() = default;
  /// False when the door runs without a console (no keys, nothing shown).
  virtual bool available() const = 0;
  /// The next key without taking it; reads the terminal without waiting.
  virtual std::optional<ConsoleKey> peek_key() = 0;
  /// Takes the next key, if any; never waits.
  virtual std::optional<ConsoleKey> take_key() = 0;
  /// Takes the first F10 waiting anywhere in the keyboard queue; the game
  /// traps F10 as an event, ahead of keys typed before it.
  virtual bool take_f10() = 0;
  /// Shows the screen: redraws the cells that changed and places the cursor.
  virtual void show(const Screen& screen) = 0;
  /// Shows the door's screen, or, on a console with room for 27 rows, the
  /// caller's whole screen (`caller`, from an emulator with the full 25-row
  /// window) with the door's status rows 24 and 25 below it.
  virtual void show_view(const Screen& screen, const Screen& caller) {
    (void)caller;
    show(screen);
  }
  /// A descriptor that becomes readable when a key arrives, or -1.
  virtual int wait_fd() const { return -1; }
  /// True once the console's terminal has gone away, or the BBS has told the
  /// door to end (SIGHUP, SIGTERM): a call without a line ends through it.
  virtual bool lost() const { return false; }
  /// Hands the terminal back in its own modes (for the sysop's shell) and
  /// takes it again afterwards.
  virtual void suspend() {}
  virtual void resume() {}
  /// Milliseconds until a key the console holds back becomes due (a lone
  /// ESC waiting to tell the Escape key from an Alt key), or -1; a wait on
  /// wait_fd() should last no longer, or the Escape key comes late.
  virtual int pending_key_ms() const { return -1; }
  /// Gives the terminal back as the door found it, for good; the console
  /// shows nothing and takes no keys afterwards. The destructor does it too.
  virtual void restore() {}
};

/// A console that is not there: no keys, shows nothing.
class NullConsole : public Console {
 public:
  bool available() const override { return false; }
  std::optional<ConsoleKey> peek_key() override { return std::nullopt; }
  std::optional<ConsoleKey> take_key() override { return std::nullopt; }
  bool take_f10() override { return false; }
  void show(const Screen&) override {}
};

}  // namespace zarn
