#pragma once
// A game on the fakes: a started door with a remote ANSI caller and a game
// state ready for screens and prompts.
#include <deque>
#include <random>
#include <string>
#include <string_view>

#include "door/door_inside.h"
#include "game/colour_print.h"
#include "game/game_context.h"
#include "game/handlers.h"
#include "testing/checks.h"
#include "testing/fakes.h"

namespace zarn::testing {

struct GameWorld {
  FakeWorld world;
  Door door{world.platform};
  Game game{door};
  std::deque<double> randoms;  ///< values the generator hands out first
  std::mt19937 engine{12345};  ///< then a fixed seeded sequence

  /// A remote ANSI caller (local false) or a local game at the console.
  bool local_;
  explicit GameWorld(bool local = false, int minutes = 28) : local_(local) {
    SessionRecord r = remote_caller();
    if (local) {
      r.drop_file_type = kDropLocal;
      r.port_text = "0";
      world.line.comm_type = kCommNone;
    }
    door.session() = r;
    door.door_start();
    game.state.local = local ? 1 : 0;
    game.state.bbs_name = local ? "DOS" : "Test BBS";
    game.state.lookup_name = local ? "SYSOP" : door.session().caller_name;
    game.state.minutes_left = minutes;
    if (!local) buildColourTable(game);
    game.random = [this] {
      if (randoms.empty()) return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
      double r = randoms.front();
      randoms.pop_front();
      return r;
    };
    world.line.sent.clear();
  }
  /// What the sysop's view shows on a row.
  std::string row(int r) { return row_text(door.screen(), r); }
  /// The player types these bytes `after_ms` from now: on the line for a
  /// remote caller, at the console in local play.
  void type(std::string_view bytes, int64_t after_ms = 0) {
    if (!local_) return world.caller_types(bytes, after_ms);
    for (char b : bytes) world.console_key(std::string(1, b), false, after_ms);
  }
};

}  // namespace zarn::testing
