#pragma once
// Everything the door needs from the operating system, gathered for wiring:
// main passes the real ones, tests pass fakes.
#include <functional>

#include "platform/console/console.h"
#include "platform/lines/line.h"
#include "platform/process/clock.h"
#include "platform/process/waiter.h"

namespace zarn {

struct Platform {
  Clock& clock;
  Console& console;
  Waiter& waiter;
  LineOpener open_line;
  /// Runs the sysop's command interpreter on the console and returns when the
  /// sysop leaves it.
  std::function<void()> run_shell;
};

}  // namespace zarn
