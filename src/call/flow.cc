// The order of a call, the gates, the main menu and the exit sequence.
#include "call/flow.h"

#include <algorithm>
#include <new>

#include "call/error_trap.h"
#include "call/score_list.h"
#include "call/screens.h"
#include "cards/board.h"
#include "codec/money.h"
#include "game/colour_print.h"
#include "game/exits.h"
#include "game/handlers.h"
#include "game/prompts.h"
#include "platform/run_error.h"

namespace zarn {
namespace {

using C = TextColour;

// Carrier gone before the game starts: nothing of the player file is read
// or written, and the sysop alone is told.
[[noreturn]] void fast_exit(Game& game) {
  clear_and_home(game);
  ConsolePrint& con = game.console;
  con.colour(12, 0);
  con.print_line("Carrier Dropped !!!");
  con.print_line();
  con.colour(11, 0);
  con.print("Closing the");
  con.print_line(" Door and Returning to BBS!");
  con.print_line();
  con.colour(13, 0);
  con.print_line("Using fast exit to save data...");
  con.colour(14, 0);
  // door_exit does not return, so the way the call ended has to be noted before it.
  game.door.outcome().end = CallEnd::kCarrierLost;
  game.door.door_exit();
}

// Shows the notice only. The end itself is the NoRoom request that start_up throws right after
// this returns.
void no_room_screen(Game& game) {
  clear_and_home(game);
  flush_and_check(game);
  printColoured(game, C::Cyan, "Sorry, there is no room available in");
  flush_and_check(game);
  line_end(game);
  printColoured(game, C::Cyan, "this game at the time.");
  flush_and_check(game);
  flush_and_check(game);
  line_end(game);
  printColoured(game, C::Yellow, "Try again later...");
  flush_and_check(game);
  line_end(game);
}

void new_player(Call& call) {
  Game& game = call.game;
  // An empty matched_name is what marks the caller as new in start_up. It is filled here because
  // stats_of takes the name for the statistics screen from it.
  call.players.matched_name = game.state.lookup_name;
  clear_and_home(game);
  flush_and_check(game);
  for (const char* text :
       {"                    Your name was not found in the data",
        "                    base so I assume your a new player", "                    or a new month has begun."}) {
    printColoured(game, C::Cyan, text);
    flush_and_check(game);
    line_end(game);
  }
  flush_and_check(game);
  create_player(call.players, game.state.lookup_name, game.door.clock().date_text());
  flush_and_check(game);
  press_enter_prompt(game);
}

// Pairs the caller's own figures with the name and score in the header slot, which is the row the
// statistics screen shows as last month's champion.
CallerStats stats_of(const PlayerTable& t) {
  return CallerStats{t.matched_name, score_text(t.account), t.last_played, t.rows[kHeaderSlot].name,
                     t.rows[kHeaderSlot].score};
}

// There is no default label, so a compiler that checks switches can point at a new reason without
// a case. At run time such a value comes out as kUnknown.
CallEnd call_end_of(ExitReason reason) {
  switch (reason) {
    case ErrorTrap:
      return CallEnd::kRunError;
    case NoRoom:
      return CallEnd::kNoRoom;
    case OncePerDay:
      return CallEnd::kRefused;
    case MenuQuit:
      return CallEnd::kMenuQuit;
    case GamesDone:
      return CallEnd::kEndOfPlay;
    case NoInput:
      return CallEnd::kIdle;
    case CarrierLost:
      return CallEnd::kCarrierLost;
    case TimeLimit:
      return CallEnd::kTimeLimit;
    case SysopReturn:
      return CallEnd::kSysopKeys;
  }
  return CallEnd::kUnknown;
}

}  // namespace

void exit_sequence(Call& call, ExitReason reason) {
  Game& game = call.game;
  game.state.exit_reason = reason;
  // Set before anything is printed. If a print below requests another end, end_call runs this
  // sequence again and both values are overwritten with the newer reason.
  game.door.outcome().end = call_end_of(reason);
  clear_and_home(game);
  // A call that ended before the player file was read has no records to
  // write: writing the empty table would wipe every player.
  if (updates_records(reason) && call.players_loaded) {
    flush_and_check(game);
    printColoured(game, C::Yellow, "                    Updating Records...");
    flush_and_check(game);
    line_end(game);
    std::optional<std::string> note =
        save_player_records(call.players, call.all_time, game.door.clock().date_text(), call.files);
    std::vector<std::string>& notes = game.door.outcome().notes;
    // The sequence can run more than once in a call, for example when the carrier drops during the
    // closing lines, so a note that is already listed is not added again.
    if (note && std::find(notes.begin(), notes.end(), *note) == notes.end()) notes.push_back(std::move(*note));
    // Reached only when the save did not throw. After a failed save the outcome keeps the account
    // that start_up stored.
    game.door.outcome().account_after = score_text(call.players.account);
    if (reason == GamesDone) {
      flush_and_check(game);
      line_end(game);
      printColoured(game, C::Cyan, "Do you wish to see the score's (Y) / N : ");
      // Only "N" declines; any other answer shows the list. The records are already saved by now,
      // so an end requested at this prompt cannot lose them.
      if (key_prompt(game) == "N") {
        flush_and_check(game);
        line_end(game);
        printColoured(game, C::Yellow, "See you tomorrow...");
        flush_and_check(game);
        flush_and_check(game);
      } else {
        show_score_list(game, call.players);
      }
    }
  }
  closing_lines(game);
  game.door.door_exit();
}

namespace {

// A failure inside the error trap or after it: its report, the closing
// lines where they can still be shown, then the door end (status 3).
[[noreturn]] void emergency_end(Game& game, const RunError& error) {
  game.door.note_run_error(error_report_line(error));
  game.door.outcome().end = CallEnd::kRunError;
  // end_call calls this outside its own try block, so an exception escaping from here would skip
  // door_exit. An end requested by the closing lines is dropped as well, because the call is
  // already ending.
  try {
    closing_lines(game);
  } catch (const ExitRequest&) {
  } catch (const RunError&) {
  } catch (const std::bad_alloc&) {
  }
  game.door.door_exit();
}

}  // namespace

void closing_lines(Game& game) {
  flush_and_check(game);
  line_end(game);
  printColoured(game, C::Cyan, "          Closing the ");
  printColoured(game, C::Cyan, "Door and Returning to ");
  printColoured(game, C::White, game.state.bbs_name);
  flush_and_check(game);
  line_end(game);
  printColoured(game, C::Magenta, "          Please Wait...");
  flush_and_check(game);
  printColoured(game, C::Yellow, "");
  flush_and_check(game);
  line_end(game);
}

void start_up(Call& call) {
  Game& game = call.game;
  Door& door = game.door;
  arm_event_traps(game);
  // Local play has no carrier to test at this point, so a nonzero local flag skips the fast exit.
  if (game.state.local == 0 && door.door_carrier_lost()) fast_exit(game);
  status_bar(game);
  std::string today = door.clock().date_text();
  call.players = load_player_file(call.files.players, game.state.lookup_name, today);
  // Set only after the load has returned. If load_player_file throws, the flag stays false and
  // exit_sequence skips the save.
  call.players_loaded = true;
  // The account as the player file holds it; it stays the account after
  // unless the exit sequence saves another.
  door.outcome().account_before = door.outcome().account_after = score_text(call.players.account);
  // Comes before the rollover and the new-player step: an end requested during the title leaves
  // start_up here, and neither of them runs.
  show_title_screen(game);
  month_rollover(call.files.players, call.players, game.state.lookup_name, today);
  // Tested before new_player, so no row is created for a caller who is turned away.
  if (no_room(call.players)) {
    no_room_screen(game);
    throw ExitRequest{NoRoom};
  }
  if (call.players.matched_name.empty()) new_player(call);
  show_statistics(game, stats_of(call.players));
}

// The outer loop redraws the whole menu, while the inner one only repeats the question. The sole
// way out is an exception, such as the MenuQuit request or an end requested by a prompt.
void main_menu(Call& call) {
  Game& game = call.game;
  for (;;) {
    clear_and_home(game);
    const std::string bar(27, '\xCD');
    const std::string blank(27, ' ');
    printColoured(game, C::WhiteOnBlue, 3, 25, "\xC9" + bar + "\xBB");
    printColoured(game, C::WhiteOnBlue, 4, 25, "\xBA" + blank + "\xBA");
    printColoured(game, C::WhiteOnBlue, 5, 25, "\xCC" + bar + "\xB9");
    for (int row = 6; row <= 13; ++row) printColoured(game, C::WhiteOnBlue, row, 25, "\xBA" + blank + "\xBA");
    printColoured(game, C::WhiteOnBlue, 14, 25, "\xC8" + bar + "\xBC");
    // Printed after the frame, whose blank rows would otherwise erase it. The 17 characters from
    // column 31 leave five blanks on either side within columns 26 to 52.
    printColoured(game, C::WhiteOnBlue, 4, 31, "**  ZARN KROW  **");
    printColoured(game, C::WhiteOnBlue, 7, 28, "1.  Play Zarn Krow");
    printColoured(game, C::WhiteOnBlue, 8, 28, "2.  View Scores");
    printColoured(game, C::WhiteOnBlue, 9, 28, "3.  Read Instructions");
    printColoured(game, C::WhiteOnBlue, 10, 28, "4.  Return To BBS");
    for (;;) {
      game.door.set_activity("menu");
      printColoured(game, C::Cyan, 17, 27, "Enter ");
      printColoured(game, C::Red, 17, 34, "#");
      printColoured(game, C::Cyan, 17, 35, " of your choice: ");
      std::string choice = key_prompt(game);
      if (choice == "1") play_cards(game, call.players.account);
      if (choice == "2") {
        show_score_list(game, call.players);
        // The score list has replaced the menu on the screen, so control goes back to the outer
        // loop to draw it again.
        break;
      }
      if (choice == "3") {
        show_instructions(game);
        break;
      }
      if (choice == "4") throw ExitRequest{MenuQuit};
      // Wipes the echoed answer before the question is repeated. The prompt's last part starts at
      // column 35 and is 17 characters long, so the answer begins at column 52.
      printColoured(game, C::Red, 17, 52, std::string(25, ' '));
    }
  }
}

void end_call(Game& game, const std::function<ExitReason()>& play, const std::function<void(ExitReason)>& leave) {
  ExitReason reason = ErrorTrap;
  std::optional<RunError> pending;  // a run-time error still to be trapped
  try {
    reason = play();
  } catch (const ExitRequest& e) {
    reason = e.reason;
  } catch (const RunError& e) {
    // Only stored here. error_trap prints and writes a file and may itself throw, so it has to run
    // inside the try block of the loop below.
    pending = e;
  } catch (const std::bad_alloc&) {
    // Running out of memory is turned into a RunError so that it takes the same path through the
    // trap as other run-time errors.
    pending = RunError{kErrOutOfMemory};
  }
  game.door.set_activity("leaving");
  bool trapped = false;
  // Ends only through a leave that does not return or through emergency_end. For example, a
  // RunError in leave(MenuQuit) becomes pending, the next pass traps it and calls
  // leave(ErrorTrap), and another RunError there finds trapped set and goes to emergency_end.
  for (;;) {
    std::optional<RunError> failure;
    try {
      if (pending) {
        RunError trapping = std::move(*pending);
        // Pending is emptied and trapped is set before error_trap runs. If the trap throws, the
        // same error is not trapped twice, and a RunError from it counts as the second one.
        pending.reset();
        trapped = true;
        error_trap(game, trapping);
        // Skipped when error_trap requests an end, for instance on a lost carrier; the next pass
        // then leaves with that newer reason.
        reason = ErrorTrap;
      }
      leave(reason);
    } catch (const ExitRequest& e) {
      reason = e.reason;  // an end met while leaving starts the leaving again
    } catch (const RunError& e) {
      failure = e;
    } catch (const std::bad_alloc&) {
      failure = RunError{kErrOutOfMemory};
    }
    // Only the first run-time error is trapped: a second one, met while
    // trapping or leaving after the trap, ends the call at once.
    if (failure && trapped) emergency_end(game, *failure);
    if (failure) pending = std::move(failure);
  }
}

}  // namespace zarn
