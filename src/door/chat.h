#pragma once
// The sysop's chat with the caller (Alt-C): both sides type on the caller's
// screen, the caller's clock stands still, and the console's ESC ends it.
#include <string>
#include <string_view>

namespace zarn {

class Door;

/// One chat, from its frame to the screen given back. It runs inside the
/// door (a friend of Door) and keeps the chat's own state: the line being
/// typed, for the wrap at column 80, and whose colour is on.
class SysopChat {
 public:
  explicit SysopChat(Door& door) : door_(door) {}
  /// Runs the chat until the console's ESC or a lost carrier. A lost carrier
  /// ends the chat only: the key wait it was opened from takes the loss as it
  /// would have without the chat (the game's own carrier end saves the
  /// caller's record, the door's own waits end the call at once).
  void run();

 private:
  enum class Side { kNone, kConsole, kCaller };

  /// One key from either side; false when it ends the chat.
  bool take(const std::string& key, Side side);
  /// A typed character shown, the line wrapped at 80 with its last word.
  void type(const std::string& key);

  Door& door_;
  std::string line_;
  Side last_ = Side::kNone;
};

}  // namespace zarn
