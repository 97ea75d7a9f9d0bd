#pragma once
// The game's own watches over the call: the carrier at every checkpoint, its
// minute counter, the sysop's F10 and its status bar on the console.
#include "game/game_context.h"

namespace zarn {

/// Ends the call (CarrierLost) when the carrier is gone; nothing locally.
void carrier_check(Game& game);
/// The 60-second timer: counts the minutes down and ends the call for time.
void minute_tick(Game& game);
/// The game's status bar on the console's bottom rows.
void status_bar(Game& game);
/// F10: sends the caller back to the BBS without saving.
[[noreturn]] void sysop_return(Game& game);

/// Arms the F10 and timer traps; from then on they run at every output and
/// key poll of the door.
void arm_event_traps(Game& game);
/// The sysop's Alt-= and Alt-minus move the door clock by a minute; the
/// game's own count follows them, or the game would still end the call at
/// the old time (and a door clock run out first would save nothing).
void follow_sysop_minutes(Game& game);
/// One look at both traps; the door runs it at its safe points.
void check_event_traps(Game& game);

}  // namespace zarn
