// A hostile caller: floods of random bytes at the title prompt, at the menu
// and during the card game (10 MB each in the long run), then a hang-up,
// against the real binary (the one ZARN_BINARY_DIR names, or the one beside
// this test; skipped where it is missing). The call must end normally
// (exit 0, the carrier-loss end), the door's peak memory must stay under a
// fixed bound, and the sysop's terminal must get nothing of the caller's
// bytes but drawn cells. The chat, which the sysop opens only while the
// door itself waits for a key, is flooded on the fakes (door/chat_flood_test.cc).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "testing/checks.h"
#include "testing/door_call.h"
#include "testing/drop_files.h"
#include "testing/scratch_dir.h"

namespace zarn {
namespace {

using testing::DoorCall;

/// How much each prompt gets. The door takes a flood at the title (where
/// no byte is a key) at about 170 KB/s in the sanitized debug build, at the
/// menu and in the game, where nearly every byte is a key that redraws a
/// line, at 20 to 40 KB/s, so the full 10 MB a prompt would take minutes:
/// the test floods less by default, and ZARN_HOSTILE_BYTES sets the same
/// count for every prompt (10485760 for the long run).
struct Volumes {
  size_t title = 1u << 20;
  size_t menu = 256u << 10;
  size_t game = 512u << 10;
};
Volumes volumes() {
  Volumes v;
  if (const char* e = std::getenv("ZARN_HOSTILE_BYTES")) {
    size_t n = std::strtoull(e, nullptr, 10);
    if (n > 0) v = Volumes{n, n, n};
  }
  return v;
}
/// Peak resident memory the door may reach over the whole call, and its
/// growth from the title screen on (a plain build peaks near 5 MiB). The
/// sanitizers' shadow memory, quarantine and allocator caches add a fixed
/// amount on top: about 20 MiB at the title and 10 MiB more once warm,
/// whatever the flood's size.
struct MemoryBound {
  long peak_kb, growth_kb;
};
constexpr MemoryBound kPlainBound{16 * 1024, 8 * 1024};
constexpr MemoryBound kSanitizedBound{64 * 1024, 20 * 1024};

// Sequences a terminal would act on: set the title, leave the alternate
// screen, reset, query, write the clipboard, a device control string, the
// 8-bit CSI and OSC introducers.
const std::vector<std::string> kPlanted = {
    "\x1b]2;HOSTILE\x07",
    "\x1b]0;HACKED\x07",
    "\x1b[?1049l",
    "\x1b"
    "c",
    "\x1b]52;c;QUFBQQ==\x07",
    "\x1bP+q5F5F\x1b\\",
    "\x9b"
    "2J",
    "\x9d"
    "0;HOSTILE\x07",
    "\x1b[6n",
    "\x1b[0;1;5;7m",
};
// At the title every key would move on, so the flood there holds only bytes
// that are no key, and the planted sequences that the prompt swallows whole.
const std::vector<std::string> kPlantedNoKeys = {"\x1b[?1049l", "\x1b[2J", "\x1b[6n", "\x1b[0;1;5;7m", "\x1b[?25l"};

/// Random bytes drawn from `alphabet`, with a planted sequence every few KiB.
class Flood {
 public:
  Flood(std::string alphabet, std::vector<std::string> planted, uint64_t seed)
      : alphabet_(std::move(alphabet)), planted_(std::move(planted)), rng_(seed) {}

  std::string next(size_t n) {
    std::string out;
    out.reserve(n + 64);
    std::uniform_int_distribution<size_t> pick(0, alphabet_.size() - 1);
    std::uniform_int_distribution<size_t> plant(0, planted_.size() - 1);
    while (out.size() < n) {
      if (rng_() % 4096 == 0)
        out += planted_[plant(rng_)];
      else
        out.push_back(alphabet_[pick(rng_)]);
    }
    return out;
  }

 private:
  std::string alphabet_;
  std::vector<std::string> planted_;
  std::mt19937_64 rng_;
};

std::string all_bytes_but(std::string_view left_out) {
  std::string s;
  for (int b = 0; b < 256; ++b) {
    if (left_out.find(static_cast<char>(b)) == std::string_view::npos) s.push_back(static_cast<char>(b));
  }
  return s;
}

std::string no_key_bytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) {
    if ((b < 32 && b != '\r') || b >= 127) s.push_back(static_cast<char>(b));
  }
  return s;
}

// The farthest row and column that the absolute cursor moves in `s` name
// (CUP ESC [ r ; c H or f, VPA ESC [ r d, HPA ESC [ c G).
std::pair<int, int> farthest_cursor_move(std::string_view s) {
  int max_row = 0, max_col = 0;
  for (size_t i = s.find("\x1b["); i != std::string_view::npos; i = s.find("\x1b[", i + 1)) {
    size_t j = i + 2;
    int n[2] = {0, 0}, k = 0;
    while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) {
      if (s[j] == ';') {
        if (++k > 1) break;
      } else {
        n[k] = std::min(n[k] * 10 + (s[j] - '0'), 100000);
      }
      ++j;
    }
    if (j >= s.size()) break;
    if (s[j] == 'H' || s[j] == 'f') {
      max_row = std::max(max_row, n[0]);
      max_col = std::max(max_col, n[1]);
    } else if (s[j] == 'd') {
      max_row = std::max(max_row, n[0]);
    } else if (s[j] == 'G') {
      max_col = std::max(max_col, n[0]);
    }
  }
  return {max_row, max_col};
}

bool sanitized_build() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

std::string printable_tail(const std::string& t) {
  std::string out;
  for (char c : t.substr(t.size() > 3000 ? t.size() - 3000 : 0)) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u == 27)
      out += "<ESC>";
    else if (u == '\n' || (u >= 32 && u < 127))
      out += c;
    else
      out += '.';
  }
  return out;
}

struct PhaseFigures {
  std::string name;
  uint64_t sent = 0;
  double seconds = 0;
};

class HostileCaller : public ::testing::Test {
 protected:
  void SetUp() override {
    binary_ = testing::door_binary();
    if (!std::filesystem::exists(binary_)) GTEST_SKIP() << binary_ << " is not built";
    if (!scratch_.copy_starter_data()) GTEST_SKIP() << "ZARN_SOURCE_DIR not set (run through ctest)";
    scratch_.put("DOOR.SYS", testing::door_sys("Random Caller"));
  }

  // Sends `total` flood bytes, keeping a little queued so the connection is
  // never idle, and drains both sides all along, until the door has read
  // them all.
  PhaseFigures flood(DoorCall& call, Flood& f, const std::string& name, size_t total) {
    auto start = std::chrono::steady_clock::now();
    uint64_t first = call.caller_bytes_sent();
    size_t made = 0;
    const auto limit = std::chrono::seconds(30 + total / 8192);
    while (!call.exited()) {
      if (made < total && call.queued() < (256u << 10)) {
        std::string chunk = f.next(std::min<size_t>(64u << 10, total - made));
        made += chunk.size();
        call.send(chunk);
      }
      if (made >= total && call.queued() == 0 && call.unread() == 0) break;
      call.pump(5);
      // Far beyond the slowest build's pace: a door that stops reading fails.
      if (std::chrono::steady_clock::now() - start > limit) break;
    }
    PhaseFigures p{name, call.caller_bytes_sent() - first,
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
    std::printf("hostile caller: %s: %llu bytes taken in %.1f s, peak memory so far %ld KiB\n", name.c_str(),
                static_cast<unsigned long long>(p.sent), p.seconds, call.peak_kb());
    return p;
  }

  std::string binary_;
  testing::ScratchDir scratch_;
};

TEST_F(HostileCaller, FloodAtEveryPromptThenHangUp) {
  DoorCall call(binary_, {"DOOR.SYS"}, scratch_.dir().string(),
                {{"DOOR_LINE", "stdio"},
                 {"TERM", "xterm"},
                 {"LC_ALL", "C.UTF-8"},
                 // A small quarantine, so the sanitizer's own keeping of freed
                 // blocks does not pass for the door's growth.
                 {"ASAN_OPTIONS", "quarantine_size_mb=4:detect_leaks=1"}},
                scratch_.path("stderr.txt"));
  ASSERT_TRUE(call.started());

  // The title screen waits for a key at its "Press [ENTER]".
  ASSERT_NE(call.wait_caller("ENTER", 0, 30000), DoorCall::npos) << scratch_.get("stderr.txt");
  const Volumes v = volumes();
  std::vector<std::pair<PhaseFigures, size_t>> figures;
  call.wait_quiet(200, 5000);
  const long start_kb = call.peak_kb();
  Flood title(no_key_bytes(), kPlantedNoKeys, 1);
  figures.emplace_back(flood(call, title, "title prompt", v.title), v.title);
  ASSERT_FALSE(call.exited()) << scratch_.get("stderr.txt");

  // Title, new-player screen, statistics: one Enter each, then the menu.
  uint64_t mark = call.caller_received();
  call.send("\r\r\r");
  ASSERT_NE(call.wait_caller("of your choice", mark, 60000), DoorCall::npos) << scratch_.get("stderr.txt");

  // The menu takes 2 (scores) and 3 (instructions) and comes back; 1 and 4
  // would leave it.
  Flood menu(all_bytes_but("14"), kPlanted, 2);
  figures.emplace_back(flood(call, menu, "menu", v.menu), v.menu);
  ASSERT_FALSE(call.exited()) << scratch_.get("stderr.txt") << printable_tail(call.caller_tail());
  // Out of any score list or instructions page, back at the menu, then a game.
  call.send(std::string(12, '\r'));
  ASSERT_TRUE(call.wait_quiet(500, 60000));
  mark = call.caller_received();
  call.send("1");
  ASSERT_NE(call.wait_caller("MOVE A CARD", mark, 30000), DoorCall::npos) << scratch_.get("stderr.txt");

  // In the game N at the play-again question would end the call; every
  // other key plays, deals, ends a game or starts the next.
  Flood game(all_bytes_but("Nn"), kPlanted, 3);
  figures.emplace_back(flood(call, game, "game", v.game), v.game);
  ASSERT_FALSE(call.exited()) << scratch_.get("stderr.txt") << printable_tail(call.caller_tail());

  call.hang_up();
  EXPECT_EQ(call.wait_exit(60000), 0) << scratch_.get("stderr.txt");

  for (const auto& [p, wanted] : figures) EXPECT_EQ(p.sent, wanted) << p.name << " took " << p.seconds << " s";
  // The door is built as this test is.
  const MemoryBound bound = sanitized_build() ? kSanitizedBound : kPlainBound;
  EXPECT_GT(start_kb, 0);
  EXPECT_LT(call.peak_kb(), bound.peak_kb) << "peak resident memory in KiB";
  EXPECT_LT(call.peak_kb() - start_kb, bound.growth_kb) << "growth in KiB since the title screen";
  std::printf(
      "hostile caller: peak resident memory %ld KiB (%ld KiB at the title), caller got %llu bytes, "
      "console %llu bytes\n",
      call.peak_kb(), start_kb, static_cast<unsigned long long>(call.caller_received()),
      static_cast<unsigned long long>(call.console_received()));

  // The sysop's terminal got cells drawn by the console, nothing more.
  const std::string& con = call.console_output();
  EXPECT_GT(con.size(), 0u);
  EXPECT_EQ(con.find("HOSTILE\x07"), std::string::npos);
  EXPECT_EQ(con.find("HACKED\x07"), std::string::npos);
  EXPECT_EQ(con.find("QUFBQQ=="), std::string::npos);
  EXPECT_EQ(con.find("\x1b]"), std::string::npos) << "an OSC sequence reached the console";
  EXPECT_EQ(con.find("\x1bP"), std::string::npos) << "a DCS sequence reached the console";
  EXPECT_EQ(con.find("\x1b"
                     "c"),
            std::string::npos)
      << "a terminal reset reached the console";
  EXPECT_TRUE(testing::valid_utf8(con)) << "raw caller bytes reached the console";
  // Neither screen is ever asked for a place off 80 x 25.
  auto [con_row, con_col] = farthest_cursor_move(con);
  EXPECT_LE(con_row, 25);
  EXPECT_LE(con_col, 80);
  auto [row, col] = farthest_cursor_move(call.caller_tail());
  EXPECT_LE(row, 25);
  EXPECT_LE(col, 80);
  std::printf("hostile caller: farthest moves: console row %d column %d, caller row %d column %d\n", con_row, con_col,
              row, col);
  EXPECT_NE(con.find("Random Caller"), std::string::npos) << "the console never drew the status row";
  EXPECT_EQ(scratch_.get("stderr.txt"), "");
}

}  // namespace
}  // namespace zarn
