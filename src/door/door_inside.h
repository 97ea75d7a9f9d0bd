#pragma once
// For tests only: the door's private parts, for the tests of the door layer
// itself (the clock, the status area, the waits, the sysop keys), which
// drive them one at a time. The game and main see only Door's public part.
#include "door/door.h"

namespace zarn {

struct DoorInside {
  Door& door;

  void session_check(int mode) { door.session_check(mode); }
  void sysop_poll() { door.sysop_poll(); }
  bool sysop_keys() { return door.sysop_keys(); }
  void sysop_chat() { door.sysop_chat(); }
  int key_waiting() { return door.key_waiting(); }
  void wait_for_key() { door.wait_for_key(); }
  ConsoleKey get_key() { return door.get_key(); }
  void flush_input() { door.flush_input(); }
  void run_events() { door.run_events(); }
  void pause_clock() { door.pause_clock(); }
  void resume_clock() { door.resume_clock(); }
  void idle_check(IdleWatch& watch) { door.idle_check(watch); }
  void hang_up() { door.hang_up(); }
  void status_write(std::string_view text, int row, int col, int attribute) {
    door.status_.write(text, row, col, attribute);
  }
  bool in_shell() const { return door.in_shell_; }
  int comm_type() const { return door.comm_type_; }
  int last_door_row() const { return door.last_door_row_; }
  Line& line() { return *door.line_; }
  LocalTerminal& terminal() { return door.out_.sysop_view(); }
};

/// The door's private parts, for a test.
inline DoorInside inside(Door& door) { return DoorInside{door}; }

}  // namespace zarn
