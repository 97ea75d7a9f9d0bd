#pragma once
// Drop files as a BBS writes them, built for tests: any line-oriented format
// from its numbered lines, the PCBOARD record, and the usual DOOR.SYS.
#include <cstdint>
#include <map>
#include <string>

namespace zarn::testing {

/// A drop file of `count` lines "L1".."Ln", with the given lines replaced;
/// DORINFO, DOOR.SYS, INFO.BBS, CALLINFO, SFDOORS, CHAIN.TXT, DOBBS.BAT and
/// DOOR32.SYS are all such files.
std::string lines_file(int count, const std::map<int, std::string>& set, const std::string& eol = "\r\n");

/// The 127-byte PCBOARD record: graphics byte, baud text, caller name, the
/// minutes as two bytes (low, high) and the port byte.
std::string pcboard_record(char graphics, const std::string& baud, const std::string& name, uint8_t lo, uint8_t hi,
                           char port);

/// The DOOR.SYS a BBS writes for one node: port COM1, 38400 baud, the
/// caller's name, the minutes left and ANSI graphics; the other lines "1".
std::string door_sys(const std::string& name, const std::string& minutes = "60");

}  // namespace zarn::testing
