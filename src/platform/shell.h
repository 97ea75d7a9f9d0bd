#pragma once
// The sysop's shell: the command interpreter, run on the console's terminal
// while the door waits for the sysop to leave it.
#include "platform/console.h"

namespace zarn {

/// Hands the console's terminal to the sysop's command interpreter ($SHELL,
/// else /bin/sh) and returns when the sysop leaves it; the console is
/// suspended meanwhile and redrawn afterwards. The caller's line is not
/// served while the shell runs (its descriptors are not the shell's), and
/// the call's clock keeps running.
void run_sysop_shell(Console& console);

}  // namespace zarn
