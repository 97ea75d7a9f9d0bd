// The question to the caller's terminal at the start of a call, on the fake
// line (every kind of answer) and on a real telnet line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/terminal_answers.h"
#include "door/door_inside.h"
#include "platform/clock_real.h"
#include "platform/line_stream.h"
#include "platform/waiter_poll.h"
#include "testing/checks.h"
#include "testing/fakes.h"
#include "testing/fd_pairs.h"

namespace zarn::testing {
namespace {

constexpr char kUtf8Answer[] = "\x1b[5;1R";
constexpr char kCp437Answer[] = "\x1b[5;4R";
constexpr char kReencodedAnswer[] = "\x1b[5;2R";
constexpr char kSize24[] = "\x1b[24;80R";

/// Caller bytes arriving at a time after the question went out.
struct Arrival {
  int64_t after_ms;
  std::string bytes;
};

struct QuestionCase {
  const char* name;
  std::vector<Arrival> input;
  const char* found;      ///< what the monitor and the log show
  int64_t waited_ms;      ///< how long the door waited before its first screen
  std::string keys = {};  ///< what the game gets, in order (code page 437)
};

/// A door started on the fake line with --charset=auto; the caller's bytes
/// come as the case says, and every key the game can read afterwards.
struct AskedCall {
  FakeWorld world;
  Door door{world.platform};
  int64_t waited_ms = 0;
  std::string keys;

  explicit AskedCall(const std::vector<Arrival>& input, std::string graphics = "1") {
    door.session() = remote_caller("JOHN SMITH", std::move(graphics));
    door.set_charset(Charset::kCp437, true);
    for (const Arrival& a : input) world.caller_types(a.bytes, a.after_ms);
    const int64_t start = world.clock.now_ms;
    door.door_start(PlainCallers::kServed);
    waited_ms = world.clock.now_ms - start;
    // Past the last byte and the filter's gap: every key there is to read.
    const int64_t until = start + 5000;
    while (world.clock.now_ms < until) {
      while (auto key = door.read_key()) keys += key->text;
      world.clock.advance_ms(10);
    }
  }
  /// What went out after the question.
  std::string after_question() const {
    const std::string& sent = world.line.sent;
    return sent.starts_with(kTerminalQuestion) ? sent.substr(kTerminalQuestion.size()) : sent;
  }
};

TEST(TerminalQuestion, EveryKindOfAnswer) {
  const int64_t late = 1600;
  const QuestionCase cases[] = {
      {"UTF-8", {{5, std::string(kUtf8Answer) + kSize24}}, "utf8 80x24", 5},
      {"code page 437", {{5, std::string(kCp437Answer) + "\x1b[25;80R"}}, "cp437 80x25", 5},
      {"re-encoded", {{5, kReencodedAnswer}, {7, "\x1b[30;100R"}}, "utf8 re-encoded 100x30", 7},
      {"no answer", {}, "cp437 no answer", 1500},
      {"late", {{late, std::string(kUtf8Answer) + kSize24}, {late + 400, "x"}}, "cp437 no answer", 1500, "x"},
      {"late and split", {{late, "\x1b[5;"}, {late + 5, "1R\x1b[2"}, {late + 9, "4;80R"}}, "cp437 no answer", 1500},
      {"cut", {{5, "\x1b[5;"}, {2000, "q"}}, "cp437 no answer", 1500, "q"},
      {"cut, then the size", {{5, "\x1b[5"}, {500, kSize24}}, "cp437 80x24", 500},
      {"two answers to the first", {{5, std::string(kUtf8Answer) + kUtf8Answer + kSize24}}, "utf8 80x24", 5},
      {"the answers twice", {{5, std::string(kCp437Answer) + kSize24}, {8, std::string(kCp437Answer) + kSize24}},
       "cp437 80x24", 5},
      {"malformed", {{5, "\x1b[5;1;1R\x1b[;R\x1b[99999;80R"}, {10, "k"}}, "cp437 no answer", 1500, "k"},
      {"keys before", {{0, "ab\xc3\xa9"}, {5, std::string(kUtf8Answer) + kSize24}}, "utf8 80x24", 5,
       "ab\x82"},
      {"keys between", {{5, kCp437Answer}, {6, "x\r"}, {9, kSize24}}, "cp437 80x24", 9, "x\r"},
      {"keys after", {{5, std::string(kCp437Answer) + kSize24 + "y"}, {100, "z"}}, "cp437 80x24", 5, "yz"},
      {"a cursor key between", {{5, std::string(kCp437Answer) + "\x1b[A" + kSize24}}, "cp437 80x24", 5,
       std::string("\x1b") + '\0' + static_cast<char>(scan::kUp)},
      {"only the size", {{5, kSize24}}, "cp437 80x24", 5},
      {"only the set", {{5, kUtf8Answer}}, "utf8 no size", 1500},
      // A flood of keys ends the wait with what has come; the answers behind
      // it are late, and still never keys.
      {"a flood of keys", {{1, std::string(10000, 'f')}, {5, std::string(kUtf8Answer) + kSize24}},
       "cp437 no answer", 1, std::string(10000, 'f')},
  };
  for (const QuestionCase& c : cases) {
    AskedCall call(c.input);
    EXPECT_TRUE(call.world.line.sent.starts_with(kTerminalQuestion)) << c.name;
    EXPECT_EQ(terminal_text(call.door.terminal()), c.found) << c.name;
    EXPECT_EQ(call.door.monitor_info().terminal, c.found) << c.name;
    EXPECT_EQ(call.waited_ms, c.waited_ms) << c.name;
    EXPECT_EQ(call.keys, c.keys) << c.name;
  }
}

TEST(TerminalQuestion, TheSetFoundIsTheSetSent) {
  struct Case {
    const char* answer;
    std::string clear;  ///< the door's first clear, as it goes out
    std::string suit;   ///< a heart, as it goes out
  };
  const Case cases[] = {
      {kUtf8Answer, "\x1b[2J\x1b[H", "\u2665"},
      {kReencodedAnswer, "\x1b[2J\x1b[H", "\x03"},
      {kCp437Answer, "\x1b[2J", "\x03"},
  };
  for (const Case& c : cases) {
    AskedCall call({{5, std::string(c.answer) + kSize24}});
    call.door.out().door_print("\x03\xdb");
    const std::string out = call.after_question();
    EXPECT_TRUE(out.starts_with("\x1b[0m" + c.clear)) << c.answer;
    EXPECT_TRUE(out.ends_with(c.suit + (c.answer == kCp437Answer ? "\xdb" : "\u2588"))) << c.answer;
  }
}

TEST(TerminalQuestion, NotAskedWithoutAutoNorOfPlainOrAvatarCallers) {
  for (const char* graphics : {"0", "2"}) {
    AskedCall call({}, graphics);
    EXPECT_FALSE(call.world.line.sent.starts_with(kTerminalQuestion)) << graphics;
    EXPECT_EQ(terminal_text(call.door.terminal()), "cp437") << graphics;
    EXPECT_EQ(call.waited_ms, 0) << graphics;
  }
  FakeWorld world;
  Door door(world.platform);
  door.session() = remote_caller();
  door.set_charset(Charset::kUtf8, false);
  door.door_start();
  EXPECT_FALSE(world.line.sent.starts_with(kTerminalQuestion));
  EXPECT_EQ(door.monitor_info().terminal, "utf8");
}

TEST(TerminalQuestion, AHangUpDuringTheQuestionEndsTheWait) {
  FakeWorld world;
  world.line.carrier_lost_at = world.clock.now_ms + 200;
  Door door(world.platform);
  door.session() = remote_caller();
  door.set_charset(Charset::kCp437, true);
  const int64_t start = world.clock.now_ms;
  EXPECT_THROW(door.door_start(), CallEnded);
  EXPECT_LE(world.clock.now_ms - start, 200 + 1500);
}

// The sysop's chat runs on past the last row of a 24-row screen: there it
// scrolls, as it does on 25 rows, and the screen comes back as it was, held
// again at its last row.
TEST(TerminalQuestion, AChatScrollsAShortScreenAndGivesItBack) {
  AskedCall call({{5, std::string(kCp437Answer) + kSize24}});
  DoorOutput& out = call.door.out();
  out.door_print("\x1b[24;1Hbottom row\r\n");
  const std::string before = row_text(out.caller_screen().screen(), 24);
  call.world.line.sent.clear();
  for (int i = 0; i < 60; ++i) call.world.console_key(i % 2 ? "\r" : "x", false, 100 + 10 * i);
  call.world.console_key("\x1b", false, 800);
  inside(call.door).sysop_chat();
  const std::string chat = call.world.line.sent;
  // The chat's line ends all went out whole, its last rows scrolling.
  EXPECT_EQ(occurrences(chat, "x\r\n"), 30) << chat;
  EXPECT_EQ(row_text(out.caller_screen().screen(), 24), before);
  call.world.line.sent.clear();
  out.door_print("\x1b[24;1Hagain\r\n");
  EXPECT_EQ(call.world.line.sent, "\x1b[24;1Hagain\r");
}

// The answers come through the telnet framing like any key: a command in
// the middle of one, a doubled 255 among the keys.
TEST(TerminalQuestion, OnATelnetLine) {
  FdPair pair;
  make_socketpair(pair);
  const std::string iac_nop = "\xff\xf1";
  const std::string answers = "a\x1b[5;" + iac_nop + "1R\xff\xff\x1b[24;8" + iac_nop + "0R\r";
  ASSERT_EQ(::write(pair.b, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  RealClock clock;
  NullConsole console;
  PollWaiter waiter;
  const int fd = pair.a;
  Platform platform{clock, console, waiter,
                    [fd](int, int) -> std::unique_ptr<Line> { return std::make_unique<StreamLine>(fd, fd, true); },
                    [] {}};
  Door door(platform);
  door.session() = remote_caller();
  door.set_charset(Charset::kCp437, true);
  door.door_start();
  EXPECT_EQ(terminal_text(door.terminal()), "utf8 80x24");
  std::string keys;
  const int64_t until = clock.steady_ms() + 5000;
  while (keys.size() < 3 && clock.steady_ms() < until) {
    if (auto key = door.read_key()) keys += key->text;
  }
  // 255 from a UTF-8 caller is no character: "?".
  EXPECT_EQ(keys, "a?\r");
  std::string got(4096, '\0');
  ssize_t n = ::read(pair.b, got.data(), got.size());
  ASSERT_GT(n, 0);
  EXPECT_TRUE(got.starts_with(kTerminalQuestion));
}

}  // namespace
}  // namespace zarn::testing
