#pragma once
// A line of text for the sysop before the door layer has started (the
// drop-file error): on the controlling terminal, or on standard error when
// there is none.
#include <string>

namespace zarn {

/// Shows an empty line and then `text` on the sysop's terminal.
void show_console_line(const std::string& text);

}  // namespace zarn
