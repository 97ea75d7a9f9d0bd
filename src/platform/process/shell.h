#pragma once
// The sysop's shell: the command interpreter, run on the console's terminal
// while the door waits for the sysop to leave it.
#include <functional>

#include "platform/console/console.h"

namespace zarn {

/// What the door keeps serving while the shell has the terminal: `serve`
/// runs whenever `wait_fd` is readable (the sysop monitor's socket).
struct ShellCompanion {
  int wait_fd = -1;
  std::function<void()> serve;
};

/// Hands the console's terminal to the sysop's command interpreter ($SHELL,
/// else /bin/sh) and returns when the sysop leaves it; the console is
/// suspended meanwhile and redrawn afterwards. The caller's line is not
/// served while the shell runs (its descriptors are not the shell's), and
/// the call's clock keeps running; `companion` is served all the while.
void run_sysop_shell(Console& console, const ShellCompanion& companion = {});

}  // namespace zarn
