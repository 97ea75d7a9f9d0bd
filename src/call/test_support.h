#pragma once
// Whole calls on the fakes: a scratch working directory seeded with the data
// files, a door with a remote or local caller, keys at chosen fake times, and
// what the call left behind: the caller's bytes, every state the console's
// rows went through, and the files.
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "call/run_call.h"
#include "game/test_support.h"
#include "testing/scratch_dir.h"

namespace zarn::testing {

inline constexpr char kTestBbs[] = "Test BBS";
inline constexpr char kAnsiName[] = "SCORES.ANS";
inline constexpr char kAsciiName[] = "SCORES.ASC";
inline constexpr char kToday[] = "12-22-2026";  ///< the fake clock's date

/// The text padded with blanks (or cut) to `n` columns: a whole screen row.
inline std::string pad(std::string s, size_t n = 80) {
  s.resize(n, ' ');
  return s;
}

/// One record line of the player or champion file.
inline std::string quoted(std::string_view a, std::string_view b, std::string_view c) {
  return "\"" + std::string(a) + "\",\"" + std::string(b) + "\",\"" + std::string(c) + "\"\r\n";
}

inline std::string config_file(std::string_view bbs = kTestBbs, std::string_view ansi = kAnsiName,
                               std::string_view ascii = kAsciiName) {
  return std::string(bbs) + "\r\nline two, anything\r\n\"line three\"\r\n" + std::string(ansi) + "\r\n" +
         std::string(ascii) + "\r\n";
}

/// The player file of the usual board: Ann was last month's champion; John
/// Smith (the usual remote caller) and Bob Jones played this month.
inline std::string usual_players() {
  return quoted("Ann", "12-01-2026", " 700") + quoted("John Smith", "12-20-2026", " 1250") +
         quoted("Bob Jones", "12-21-2026", " 400");
}
/// The usual board after John Smith's call: his row dated today, best first.
inline std::string players_after_john() {
  return quoted("Ann", "12-01-2026", " 700") + quoted("John Smith", kToday, " 1250") +
         quoted("Bob Jones", "12-21-2026", " 400");
}
inline std::string usual_champion() { return quoted("Old Champ", "01-02-2020", " 3000"); }
/// Two pages of instructions, one colour of each kind and a hidden line.
inline std::string usual_instructions() {
  return "\"HOW TO PLAY\",15\r\n\"Green, with a comma\",10\r\nCyan text,11\r\n\"hidden\",13\r\n\"@\",0\r\n"
         "Red text,12\r\n\"Yellow text\",14\r\n";
}

/// Seeds the four files a call reads.
inline void seed_usual(const ScratchDir& dir) {
  dir.put("ZARN.CFG", config_file());
  dir.put("ZARN.dat", usual_players());
  dir.put("champion.txt", usual_champion());
  dir.put("ZARN.txt", usual_instructions());
}

/// Who is on the other end: the drop file's caller, or the console player.
struct Caller {
  bool local = false;  ///< no line: the player is at the console
  std::string name = "JOHN SMITH";
  std::string minutes = "30";
  std::string tail = "/bbs/DOOR.SYS";
};
inline Caller remote(std::string name = "JOHN SMITH", std::string minutes = "30") {
  return Caller{false, std::move(name), std::move(minutes), "/bbs/DOOR.SYS"};
}
/// Local play: an empty command tail, with the door layer's defaults.
inline Caller local_player() { return Caller{true, "Unknown", "30", ""}; }

/// One call of the door on the fakes.
struct WholeCall {
  FakeWorld world;
  Door door{world.platform};
  Caller caller;
  int64_t start_ms = 0;
  /// Every row text the console showed, in order, whenever a row changed.
  std::vector<std::pair<int, std::string>> console_log;
  /// Runs after every door output; a test may change the world there.
  std::function<void(WholeCall&)> on_print;
  /// The exit status door_exit gave, once the call has ended.
  int status = -1;

  explicit WholeCall(Caller c = remote()) : caller(std::move(c)) {
    if (caller.local) {
      SessionRecord r;
      r.drop_file_path = "No file Name";
      r.caller_name = caller.name;
      r.baud_text = "0 BAUD,N,8,1";
      r.port_text = "0";
      r.graphics_text = "1";
      r.time_left_text = caller.minutes;
      r.drop_file_type = kDropLocal;
      door.session() = r;
      world.line.comm_type = kCommNone;
    } else {
      door.session() = remote_caller(caller.name, "1", caller.minutes);
    }
    start_ms = world.clock.now_ms;
    door.out().set_after_print([this] {
      record_console();
      if (on_print) on_print(*this);
      inside(door).run_events();
    });
  }

  /// The player types these bytes `after_ms` from the start of the call:
  /// on the line for a remote caller, at the console in local play.
  void keys(std::string_view bytes, int64_t after_ms = 0) {
    int64_t at = start_ms + after_ms - world.clock.now_ms;
    if (!caller.local) return world.caller_types(bytes, at);
    for (char b : bytes) world.console_key(std::string(1, b), false, at);
  }
  /// The sysop presses F10 `after_ms` from the start of the call.
  void f10(int64_t after_ms) {
    world.console_key(std::string("\0\x44", 2), false, start_ms + after_ms - world.clock.now_ms);
  }

  /// Runs the whole call; true when it ended through door_exit.
  bool run() {
    return run_with([](Door& d, const std::string& tail) { run_call(d, tail); });
  }
  /// The same with another body, for tests that drive the parts of a call.
  bool run_with(const std::function<void(Door&, const std::string&)>& body) {
    bool ended = false;
    try {
      body(door, caller.tail);
    } catch (const CallEnded& e) {
      ended = true;
      status = e.status;
    }
    record_console();
    return ended;
  }

  int64_t elapsed_ms() const { return world.clock.now_ms - start_ms; }
  const std::string& sent() const { return world.line.sent; }
  /// The caller's bytes without the ANSI sequences: the text they read.
  std::string text() const { return without_escapes(sent()); }
  /// Whether some row of the console ever read `needle`.
  bool console_showed(std::string_view needle) const {
    for (const auto& [row, t] : console_log)
      if (t.find(needle) != std::string::npos) return true;
    return false;
  }
  std::string row(int r) { return row_text(door.screen(), r); }

 private:
  void record_console() {
    for (int r = 1; r <= kScreenRows; ++r) {
      std::string t = row_text(door.screen(), r);
      if (t != last_rows_[static_cast<size_t>(r - 1)]) {
        last_rows_[static_cast<size_t>(r - 1)] = t;
        console_log.emplace_back(r, std::move(t));
      }
    }
  }
  std::array<std::string, kScreenRows> last_rows_{};
};

}  // namespace zarn::testing
