#include "call/league_view.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "call/flow.h"
#include "call/game_init.h"
#include "codec/money.h"
#include "game/colour_print.h"
#include "game/exits.h"
#include "game/game_context.h"
#include "game/handlers.h"
#include "game/prompts.h"
#include "platform/run_error.h"
#include "records/sequential.h"

namespace zarn {
namespace {

// The game's own start-up state, as far as the standings need it: the
// status bar, the clock, the BBS's name for the closing lines.
void init_state(Game& game, const std::string& command_tail) {
  GameState& st = game.state;
  Door& door = game.door;
  door.set_door_setting(kStatusAttribute, 79);
  st.command_line = command_tail;
  init_caller_state(game);
  // A plain caller's bytes hold no escape sequence: the colour table (sent
  // after positioned prints) stays empty for it, as in local play.
  if (st.local == 0 && door.session().graphics_mode != 0) buildColourTable(game);
}

// The first bulletin there is, or none; any failure but a missing file is a
// run-time error.
std::optional<std::string> read_standings(int graphics_mode) {
  for (const std::string& name : league_bulletins_for(graphics_mode)) {
    try {
      return read_data_file(name);
    } catch (const RunError& e) {
      if (e.number != kErrFileNotFound) throw;
    }
  }
  return std::nullopt;
}

void show_standings(Game& game) {
  game.door.set_activity("league");
  clear_and_home(game);
  flush_and_check(game);
  std::optional<std::string> bulletin = read_standings(game.door.session().graphics_mode);
  if (!bulletin) {
    printColoured(game, TextColour::Cyan, kNoStandingsText);
    flush_and_check(game);
    line_end(game);
  } else {
    std::vector<std::string> pages = league_pages(*bulletin);
    for (size_t i = 0; i < pages.size(); ++i) {
      game.door.out().door_print(pages[i]);
      flush_and_check(game);
      if (i + 1 < pages.size()) press_enter_prompt(game);
    }
  }
  flush_and_check(game);
  line_end(game);
  press_enter_prompt(game);
}

}  // namespace

std::vector<std::string> league_bulletins_for(int graphics_mode) {
  if (graphics_mode == 1) return {kLeagueAnsiBulletin, kLeagueAsciiBulletin};
  return {kLeagueAsciiBulletin};
}

std::vector<std::string> league_pages(std::string_view bulletin) {
  std::vector<std::string> pages;
  std::string page;
  int lines = 0;
  size_t pos = 0;
  while (pos < bulletin.size()) {
    size_t end = bulletin.find('\n', pos);
    end = end == std::string_view::npos ? bulletin.size() : end + 1;
    page.append(bulletin.substr(pos, end - pos));
    pos = end;
    if (++lines == kLeaguePageLines) {
      pages.push_back(std::move(page));
      page.clear();
      lines = 0;
    }
  }
  if (!page.empty()) pages.push_back(std::move(page));
  return pages;
}

void run_league_view(Door& door, const std::string& command_tail) {
  door.door_start(PlainCallers::kServed);
  Game game(door);
  end_call(
      game,
      [&] {
        init_state(game, command_tail);
        arm_event_traps(game);
        if (game.state.local == 0 && door.door_carrier_lost()) door.door_exit();
        status_bar(game);
        if (game.state.local == 0) game.state.bbs_name = load_whole_lines("ZARN.CFG", 1)[0];
        show_standings(game);
        return MenuQuit;  // Enter after the standings: the caller's own end
      },
      // As the game's exit sequence, without the records. An end (idle,
      // carrier, time, F10) has said its piece; the closing lines follow.
      [&](ExitReason) {
        clear_and_home(game);
        closing_lines(game);
        door.door_exit();
      });
}

}  // namespace zarn
