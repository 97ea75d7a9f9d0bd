#pragma once
// Why a call ends, and the small value that every end raised by the game
// throws: the stack unwinds to the flow, which runs the exit sequence.
namespace zarn {

/// The codes of ExitReason; 0, 1, 2 and 10 leave the records as they were.
enum ExitReason {
  ErrorTrap = 0,
  NoRoom = 1,
  OncePerDay = 2,
  MenuQuit = 3,
  GamesDone = 6,
  NoInput = 7,
  CarrierLost = 8,
  TimeLimit = 9,
  SysopReturn = 10,
};

/// True for the reasons whose exit rewrites the player file.
inline bool updates_records(ExitReason reason) {
  return reason != ErrorTrap && reason != NoRoom && reason != OncePerDay && reason != SysopReturn;
}

/// Thrown to end the call through the exit sequence with this reason.
struct ExitRequest {
  ExitReason reason;
};

}  // namespace zarn
