#pragma once
// The sysop's terminal before the console is up: which terminal it is (the
// controlling terminal, unless that is the caller's line), and the one line
// of text shown there before the door layer has started (the drop-file
// error), on standard error when there is none.
#include <string>
#include <vector>

#include "platform/lines/tty_modes.h"

namespace zarn {

/// Opens the controlling terminal with `flags` (O_NOCTTY and O_CLOEXEC are
/// added), or -1 when no console is `wanted` (--no-console, DOOR_CONSOLE=none),
/// when there is none, or when it is the same device as one of `line` (the
/// caller's line).
int open_sysop_terminal(const std::vector<DeviceId>& line, int flags, bool wanted);

/// Shows an empty line and then `text` on the sysop's terminal, which is
/// never one of `line`; when there is none or none is `wanted`, `log` goes to
/// standard error as one line ("zarnkrow: " and `log`), like the door's other
/// lines there.
void show_console_line(const std::string& text, const std::string& log, const std::vector<DeviceId>& line, bool wanted);

/// True when the door would have a console: the controlling terminal can be
/// opened, is not one of `line`, and a console is `wanted`.
bool sysop_terminal_present(const std::vector<DeviceId>& line, bool wanted);

}  // namespace zarn
