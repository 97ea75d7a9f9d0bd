#pragma once
// The door's two numbered tables, read by name. The numbers are the tables'
// own (texts 1-37, settings 1-20) and never change: the game sets entries by
// number through set_door_text and set_door_setting.

namespace zarn {

/// The entries of the door's settings table (door_start fills them).
enum DoorSetting : int {
  kHangUpDelay = 1,         ///< clock ticks DTR is held low on a hang-up (55)
  kSetting2Unused = 2,      ///< filled (15), read by nothing
  kIdleLimit = 3,           ///< idle limit in units of 18 ticks (120)
  kCarrierLossDelay = 4,    ///< ticks waited after the carrier-loss message (18)
  kSetting5Unused = 5,      ///< filled (72), read by nothing
  kLastDoorRow = 6,         ///< last row of the door's window (23)
  kCarrierTestOn = 7,       ///< 1: the sysop poll tests the carrier
  kStatusAttribute = 8,     ///< attribute of the status rows (27; the game sets 79)
  kClockRunning = 9,        ///< 1, or 0 while a chat pauses the clock
  kSetting10Unused = 10,    ///< filled (0), read by nothing
  kShellCursorRow = 11,     ///< console row of the cursor when the shell starts (5)
  kExitKeysOn = 12,         ///< 1: Alt-R and Alt-X end the call
  kTimeWarning = 13,        ///< seconds left at which the caller is warned (120; 0 off)
  kTimeKeysOn = 14,         ///< 1: Alt-minus and Alt-= change the time left
  kShellOrChatDone = 15,    ///< set to 1 after a shell and after a chat; not read
  kInChat = 16,             ///< 1 while the sysop chat runs
  kStatusLineOn = 17,       ///< 1: the status rows are drawn
  kBaudColumn = 18,         ///< column of the baud text on the bottom status row (42)
  kAvatarInterpret = 19,    ///< 1: the local terminal interprets AVATAR codes
  kReleaseTimeSlices = 20,  ///< 1: key waits sleep between looks
};
/// The settings table's last entry.
inline constexpr int kLastDoorSetting = kReleaseTimeSlices;

/// The entries of the door's texts table (door_start fills them).
enum DoorText : int {
  kTextChatEntered = 1,         ///< FF, "Sysop Chat Mode Entered..."
  kTextChatEscHint = 2,         ///< " ESC to End Chat Mode", console only
  kTextChatHello = 3,           ///< "Hello <name>, this is the Sysop."
  kTextSysopColour = 4,         ///< sent before the sysop's typed text (empty)
  kTextCallerColour = 5,        ///< sent before the caller's typed text (empty)
  kTextChatEnded = 6,           ///< "Sysop Chat Mode Ended."
  kTextIdleWarning = 7,         ///< the inactivity warning
  kTextIdleHangUp = 8,          ///< the inactivity hang-up
  kTextError = 9,               ///< "ERROR: " (not read)
  kTextStopOrPause = 10,        ///< "Press S to Stop or P to Pause" (not read)
  kTextPauseOnly = 11,          ///< "Press P to Pause" (not read)
  kTextPauseKey = 12,           ///< "P" (not read)
  kTextStopKey = 13,            ///< "S" (not read)
  kTextHangingUp = 14,          ///< " Hanging Up..." status message
  kTextNoCarrier = 15,          ///< the carrier-loss status message
  kTextDataFileNotFound = 16,   ///< "Data file not found." (not read)
  kTextReturningToBbs = 17,     ///< the door end's status message
  kTextExceeded = 18,           ///< "Exceeded  " time-limit status label
  kTextTimeLimitExceeded = 19,  ///< the time-limit end's text to the caller
  kTextMorePrompt = 20,         ///< "More Y/n? " (not read)
  kTextYesKey = 21,             ///< "Y" (not read)
  kTextNoKey = 22,              ///< "N" (not read)
  kTextBackspaces = 23,         ///< twelve backspaces (not read)
  kTextBanner = 24,             ///< the 80-column status banner (row 24)
  kTextPaused = 25,             ///< the clock field while the clock is paused
  kTextShellStart = 26,         ///< "The Sysop has shelled to DOS..."
  kTextShellConsole = 27,       ///< the shell's console banner
  kTextShellReturn = 28,        ///< "The Sysop has Returned from DOS, ..."
  kTextTimeWarning = 29,        ///< "Less than 2 minutes remaining" warning
  kTextCallerName = 30,         ///< the caller's name, proper-cased
  kText31Unused = 31,           ///< empty, read by nothing
  kTextBaud = 32,               ///< the baud text (" (Fossil)" on a handed-over line)
  kTextPort = 33,               ///< the port text
  kTextGraphics = 34,           ///< the graphics text
  kTextTimeLeft = 35,           ///< the time-left text
  kTextLocalMode = 36,          ///< "Local Mode"
  kTextMinutes = 37,            ///< " min. " after the clock's minutes
};
/// The texts table's last entry.
inline constexpr int kLastDoorText = kTextMinutes;

}  // namespace zarn
