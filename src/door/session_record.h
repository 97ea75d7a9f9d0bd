#pragma once
// The door layer's record of the call, filled from the drop file.
#include <string>

namespace zarn {

/// Drop-file formats; the numbers are the ones the detection tests give.
enum DropFileType {
  kDropNone = -1,  ///< no format recognised
  kDropLocal = 0,  ///< local mode, no drop file
  kDropDorinfo = 1,
  kDropDoorSys = 2,
  kDropInfoBbs = 3,
  kDropCallinf = 4,
  kDropSfDat = 5,
  kDropChainTxt = 6,
  kDropPcboard = 7,
  kDropDobbsBat = 8,
  kDropDoor32 = 9,  ///< DOOR32.SYS, tested after the eight others
};

/// Texts are code page 437 byte strings.
struct SessionRecord {
  std::string drop_file_path;  ///< the path as given; "No file Name" in local mode
  int drop_file_type = kDropNone;
  std::string caller_name;  ///< proper-cased by door_start
  std::string bbs_name;     ///< only DORINFO gives one
  std::string baud_text;
  std::string port_text;       ///< "0" means no port
  std::string graphics_text;   ///< "0"/empty ASCII, "1" ANSI, "2" and up AVATAR
  std::string time_left_text;  ///< whole minutes
  int port_number = 0;         ///< set by door_start
  int graphics_mode = 0;       ///< set by door_start
  int local_flag = 0;          ///< 1 when no line was opened
  int loaded_flag = 0;         ///< 1 once a drop file has been read
  /// DOOR32.SYS only: the handed-over handle (-1 none) and its comm type
  /// (0 local, 1 serial, 2 telnet).
  int door32_handle = -1;
  int door32_comm_type = 0;
  /// The node number: DOOR.SYS line 4, DOOR32.SYS line 11; "" elsewhere.
  std::string node_text;
};

}  // namespace zarn
