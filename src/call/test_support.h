#pragma once
// A game on the fakes: a started door with a remote ANSI caller and a game
// state ready for screens and prompts.
#include <deque>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>

#include "call/colour_print.h"
#include "call/game_context.h"
#include "call/handlers.h"
#include "door/test_support.h"

namespace zarn::testing {

/// The caller's bytes without the ANSI sequences: the text they read.
inline std::string without_escapes(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      i += 2;
      while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E)) ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

/// How often `needle` occurs in `hay`.
inline int occurrences(std::string_view hay, std::string_view needle) {
  int n = 0;
  for (size_t p = hay.find(needle); p != std::string_view::npos; p = hay.find(needle, p + needle.size())) ++n;
  return n;
}

/// True when the needles occur in `hay` in this order.
inline bool in_order(std::string_view hay, std::initializer_list<std::string_view> needles) {
  size_t at = 0;
  for (std::string_view n : needles) {
    size_t p = hay.find(n, at);
    if (p == std::string_view::npos) return false;
    at = p + n.size();
  }
  return true;
}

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
    door.session = r;
    door.door_start();
    game.state.local = local ? 1 : 0;
    game.state.bbs_name = local ? "DOS" : "Test BBS";
    game.state.lookup_name = local ? "SYSOP" : door.session.caller_name;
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
  /// What the caller's screen (the local mirror) shows on a row.
  std::string row(int r) const { return row_text(door.screen(), r); }
  /// The player types these bytes `after_ms` from now: on the line for a
  /// remote caller, at the console in local play.
  void type(std::string_view bytes, int64_t after_ms = 0) {
    if (!local_) return world.caller_types(bytes, after_ms);
    for (char b : bytes) world.console_key(std::string(1, b), false, after_ms);
  }
};

}  // namespace zarn::testing
