#pragma once
// How a call ended and what it did to the caller's account: kept by the door
// as the call goes, read once at its end for the call log.
#include <cstdint>
#include <string>
#include <vector>

namespace zarn {

/// Every way a call ends, in the words of the call log.
enum class CallEnd : uint8_t {
  kUnknown,      ///< no end was named (a call cut short outside the game)
  kMenuQuit,     ///< the caller chose to go back to the BBS at the menu
  kEndOfPlay,    ///< the day's games are played
  kIdle,         ///< the idle limit (the door's, or the game's at its prompts)
  kCarrierLost,  ///< the caller hung up (a BBS's hang-up signal too)
  kTimeLimit,    ///< the caller's time ran out
  kSysopKeys,    ///< the sysop's F10, Alt-H, Alt-R or Alt-X
  kRunError,     ///< a run-time error through the error trap
  kNoRoom,       ///< the player file had no room for a new player
  kRefused,      ///< turned away at the start (no ANSI or AVATAR, or played today)
};

/// What the call log says about a call, filled in by the door and the game.
struct CallOutcome {
  CallEnd end = CallEnd::kUnknown;
  /// The caller's account as the player file held it at the start and as it
  /// was left (number texts); empty when the call never read the file.
  std::string account_before;
  std::string account_after;
  /// Lines for standard error (the BBS's log) about something the call
  /// went on without, such as a score page it could not write.
  std::vector<std::string> notes;
};

}  // namespace zarn
