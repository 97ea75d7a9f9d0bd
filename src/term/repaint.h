#pragma once
// Drawing a whole screen afresh on the caller's terminal, from the door's
// view of it: the sysop's chat takes the caller's screen over, and its end
// gives the screen back as it stood, wherever in the call the chat began.
#include <string>

#include "term/local_terminal.h"

namespace zarn {

/// The bytes that draw `view`'s screen on a caller's terminal in the given
/// graphics mode (1 ANSI, 2 and up AVATAR): a clear, every row's cells in
/// their colours, then the colour and the cursor as they stood. Bytes that a
/// terminal would act on rather than show go out as blanks; the last cell of
/// row 25 is left out, as writing it scrolls many terminals. Plain ASCII (0)
/// cannot place the cursor: empty.
std::string repaint_bytes(const LocalTerminal& view, int graphics_mode);

}  // namespace zarn
