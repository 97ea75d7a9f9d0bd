#include "game/handlers.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "game/colour_print.h"
#include "game/exits.h"
#include "game/prompts.h"

namespace zarn {
namespace {

constexpr int64_t kTimerPeriodMs = 60000;

// Marks a handler as running for as long as it runs, also when it ends the
// call by throwing.
struct Running {
  explicit Running(bool& f) : flag(f) { flag = true; }
  ~Running() { flag = false; }
  bool& flag;
};

}  // namespace

void carrier_check(Game& game) {
  Door& door = game.door;
  bool lost = false;
  if (game.state.local == 0) lost = door.door_carrier_lost() != 0;
  if (!lost && door.session().local_flag == 1 && !game.console_loss_seen && door.console().lost()) {
    // Without a line the player sits at the console (local play, and
    // "/LOCAL", which the game treats as remote): a terminal that has gone
    // away, or the BBS's hang-up signal, both of which the console reports,
    // ends the call as a lost carrier does, so the record is saved.
    game.console_loss_seen = true;
    lost = true;
  }
  if (!lost) return;
  DoorOutput& out = door.out();
  out.door_clear_screen();
  out.door_new_lines(2);
  out.door_print_line("");
  game.console.colour(12, 0);
  out.door_print("Carrier Dropped !!!");
  game.state.local = 1;  // the exit sequence must not test the line again
  throw ExitRequest{CarrierLost};
}

namespace {

// The game's minutes at row 24, column 76 of the console; the cursor and
// the colour are left as they were.
void show_game_minutes(Game& game) {
  GameState& st = game.state;
  const ScreenWrite& screen = game.door.screen_write();
  int row = screen.cursor_row(), col = screen.cursor_col();
  uint8_t attr = screen.cell(row, col).attr;
  ConsolePrint& con = game.console;
  con.view_print(1, 24);
  con.colour(15, 4);
  con.locate(24, 76);
  con.show_cursor(false);
  std::string field = str_number(st.minutes_left);
  field.resize(5, ' ');
  con.print(field);
  con.view_print(1, 23);
  con.set_attribute(attr);
  con.locate(row, col);
  con.show_cursor(true);
}

}  // namespace

void minute_tick(Game& game) {
  // The game's minutes, counted apart from the door's clock on purpose (they
  // start two minutes short of it; see door/call_clock.h).
  GameState& st = game.state;
  st.minutes_left -= 1;
  show_game_minutes(game);
  if (st.minutes_left > 0) return;

  if (st.local == 0) {
    game.pending_colour.clear();
    clear_and_home(game);
    printColoured(game, TextColour::Red, "Time Limit has been Exceeded!");
    flush_and_check(game);
    game.door.out().door_new_lines(1);
  }
  press_enter_prompt(game);
  throw ExitRequest{TimeLimit};
}

void status_bar(Game& game) {
  GameState& st = game.state;
  Door& door = game.door;
  ConsolePrint& con = game.console;
  con.view_print(1, 25);
  con.cls();
  std::string t = st.title + " " + st.version;
  door.set_door_text(
      kTextBanner, std::string(28, ' ') + t + std::string(10, ' ') + door.terminal_label() + door.multitasker_label());
  int x = (79 - static_cast<int>(t.size())) / 2;
  con.colour(15, 4);
  con.show_cursor(false);
  con.locate(24, 1);
  con.print(std::string(80, ' '));
  con.locate(25, 1);
  con.print(std::string(80, ' '));
  con.locate(24, 2);
  con.print(st.lookup_name);
  con.locate(24, x);
  con.print(t);
  con.locate(24, 60);
  con.print("{" + st.connection_text + "}");
  con.locate(24, 76);
  con.print(str_number(st.minutes_left) + " ");
  con.locate(25, 56);
  con.print("[F10]=Return to BBS!");
  con.view_print(1, 23);
  printColoured(game, TextColour::Yellow, "");
  flush_and_check(game);
  con.locate(1, 1);
  con.show_cursor(true);
}

void sysop_return(Game& game) {
  DoorOutput& out = game.door.out();
  const std::string& bbs = game.state.bbs_name;
  game.pending_colour.clear();
  clear_and_home(game);
  flush_and_check(game);
  flush_and_check(game);
  printColoured(game, TextColour::Red, "Sysop has requested that you return to ");
  printColoured(game, TextColour::Yellow, bbs);
  flush_and_check(game);
  out.door_new_lines(1);
  flush_and_check(game);
  flush_and_check(game);
  printColoured(game, TextColour::Cyan, "               Closing the ");
  printColoured(game, TextColour::Cyan, "Door and Returning to ");
  printColoured(game, TextColour::White, bbs);
  flush_and_check(game);
  out.door_new_lines(1);
  printColoured(game, TextColour::Magenta, "                    Please Wait...");
  flush_and_check(game);
  printColoured(game, TextColour::Yellow, "");
  flush_and_check(game);
  out.door_new_lines(1);
  throw ExitRequest{SysopReturn};
}

void arm_event_traps(Game& game) {
  game.traps_armed = true;
  game.timer_last_ms = game.door.clock().steady_ms();
  game.timer_elapsed_ms = 0;
  game.door.set_event_check([&game] { check_event_traps(game); });
  game.door.set_next_event_ms([&game] { return kTimerPeriodMs - game.timer_elapsed_ms; });
}

void follow_sysop_minutes(Game& game) {
  int given = game.door.sysop_minutes();
  if (given == game.sysop_minutes_seen) return;
  // The door bounds what the sysop gives; a drop file's huge time left plus
  // that still stops at what an int holds.
  const int64_t minutes = int64_t{game.state.minutes_left} + given - game.sysop_minutes_seen;
  game.state.minutes_left = static_cast<int>(std::clamp<int64_t>(minutes, INT_MIN, INT_MAX));
  game.sysop_minutes_seen = given;
  show_game_minutes(game);
}

void check_event_traps(Game& game) {
  if (!game.traps_armed) return;
  Door& door = game.door;
  follow_sysop_minutes(game);
  // On the forward-only clock: summer time neither runs the timer on an
  // hour nor holds it back one.
  int64_t now = door.clock().steady_ms();
  if (door.in_chat()) {
    // Inside a chat only the chat's keys count (an F10 there is an extended
    // key the chat drops), and the chat stops the caller's clock: the game's
    // minutes stand still too.
    game.timer_last_ms = now;
    return;
  }
  if (!game.in_f10 && door.console().take_f10()) {
    Running running{game.in_f10};
    sysop_return(game);
  }
  if (game.in_timer) return;
  game.timer_elapsed_ms += now - game.timer_last_ms;
  game.timer_last_ms = now;
  while (game.timer_elapsed_ms >= kTimerPeriodMs) {
    game.timer_elapsed_ms -= kTimerPeriodMs;
    Running running{game.in_timer};
    minute_tick(game);
  }
}

}  // namespace zarn
