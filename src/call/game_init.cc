// The game's start-up state: filled once, right after the door has started.
#include "call/game_init.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "codec/money.h"
#include "codec/version.h"
#include "door/drop_file.h"
#include "game/colour_print.h"
#include "records/sequential.h"

namespace zarn {
namespace {

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

void init_caller_state(Game& game) {
  GameState& st = game.state;
  const SessionRecord& session = game.door.session();
  if (st.command_line.empty()) {
    st.local = 1;
    st.connection_text = "Local";
    st.bbs_name = "DOS";
  }
  st.lookup_name = session.caller_name == "Unknown" ? "SYSOP" : session.caller_name;
  // The game's own minute counter starts two minutes short of the door's
  // clock (door/call_clock.h) on purpose: the two are separate rules of the
  // game, and neither is to be mended into the other.
  // A drop file may claim any number of minutes; the counter is held within
  // bounds so that neither the conversion nor the countdown can overflow.
  double minutes = std::nearbyint(score_value(session.time_left_text) - 2);
  st.minutes_left = static_cast<int>(std::clamp(minutes, -1.0e6, 1.0e9));
}

void game_init(Call& call, const std::string& command_tail) {
  Game& game = call.game;
  GameState& st = game.state;
  Door& door = game.door;
  st.command_line = upper(command_tail);
  st.games_left = 5;
  // One generator for the run, seeded from the seconds since midnight.
  auto engine = std::make_shared<std::mt19937>(static_cast<uint32_t>(door.clock().ms_since_midnight() / 1000));
  if (!game.random) {
    game.random = [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
  }
  st.title = "ZARN KROW!";
  st.version = "Version # " ZARN_VERSION_TEXT;
  door.set_door_setting(kStatusAttribute, 79);
  if (!st.command_line.empty()) {
    std::vector<std::string> cfg = load_whole_lines("ZARN.CFG", 5);
    st.bbs_name = cfg[0];
    st.ansi_bulletin = cfg[3];
    st.ascii_bulletin = cfg[4];
  }
  call.all_time = load_champion_file(kChampionFileName);
  st.all_time_name = call.all_time.name;
  st.all_time_score = call.all_time.score;
  init_caller_state(game);
  if (st.local == 0) buildColourTable(game);
  call.files.ansi_bulletin = st.ansi_bulletin;
  call.files.ascii_bulletin = st.ascii_bulletin;
}

}  // namespace zarn
