#pragma once
// The console seam: the sysop's screen and keyboard. The real one draws the
// cells on the controlling terminal; the fake records them for tests.
#include <optional>
#include <string>

#include "codec/keys.h"
#include "codec/screen.h"

namespace zarn {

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
