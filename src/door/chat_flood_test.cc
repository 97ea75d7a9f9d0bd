// A hostile caller in the sysop chat, on the fakes.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "door/door.h"
#include "door/door_inside.h"
#include "testing/fakes.h"

namespace zarn {
namespace {

// The chat echoes every caller byte through the emulator: a flood of random
// bytes, AVATAR and ANSI commands included, stays inside the door's window
// and ends when the sysop presses ESC, the call going on.
TEST(HostileChat, FloodStaysInsideTheWindow) {
  testing::FakeWorld w;
  Door door{w.platform};
  door.session() = testing::remote_caller();
  door.door_start();
  const Screen before = door.screen();
  std::mt19937_64 rng(4);
  std::string flood(2u << 20, '\0');
  for (char& c : flood) c = static_cast<char>(rng());
  for (size_t at = 0; at + 16 < flood.size(); at += 65536) flood.replace(at, 14, "\x1b]2;HOSTILE\x07\x16\x19");
  w.caller_types(flood);
  // The sysop's ESC comes once the flood has been read: the fake clock only
  // moves while nobody types.
  w.console_key("\x1b", false, 1000);
  inside(door).sysop_chat();
  EXPECT_TRUE(w.line.input.empty());
  const Screen& s = door.screen();
  EXPECT_GE(s.cursor_row, 1);
  EXPECT_LE(s.cursor_row, inside(door).last_door_row());
  EXPECT_GE(s.cursor_col, 1);
  EXPECT_LE(s.cursor_col, kScreenCols);
  // The status rows hold what the door wrote there: the time field reads
  // the same once the clock runs again, the rest never changed.
  for (int row = inside(door).last_door_row() + 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      if (row == 25 && col >= 72) continue;
      EXPECT_EQ(s.at(row, col), before.at(row, col)) << row << "," << col;
    }
  }
  EXPECT_EQ(door.setting(kInChat), 0);
  EXPECT_EQ(door.setting(kClockRunning), 1);
}

}  // namespace
}  // namespace zarn
