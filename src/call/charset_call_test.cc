// Whole calls for today's callers: the cursor keys at the card table, and a
// caller whose terminal speaks UTF-8.
#include <gtest/gtest.h>

#include "call/test_support.h"
#include "door/caller_charset.h"

namespace zarn::testing {
namespace {

/// One key of the game at the table: what the keypad caller types and what
/// the caller with cursor keys does instead, at the same moment.
struct TableKey {
  std::string keypad;
  std::string cursor;        ///< on the line; empty when the key is the console's
  std::string console = {};  ///< the console's extended key
};

/// Plays menu choice 1 with one side of the keys, ends the game and leaves.
std::pair<std::string, std::string> play(const std::vector<TableKey>& table_keys, bool keypad) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  WholeCall call;
  call.keys("\r\r1");
  int64_t at = 1000;
  for (const TableKey& k : table_keys) {
    if (keypad) {
      call.keys(k.keypad, at);
    } else if (!k.console.empty()) {
      call.world.console_key(k.console, false, at - call.elapsed_ms());
    } else {
      call.keys(k.cursor, at);
    }
    at += 1000;
  }
  call.keys("D", at);
  call.keys("N", at + 1000);
  EXPECT_TRUE(call.run());
  return {call.sent(), dir.get("ZARN.dat")};
}

TEST(CursorKeys, AtTheCardTableTheyAreTheKeypadKeys) {
  const std::string left{'\0', static_cast<char>(scan::kLeft)};
  const std::string right{'\0', static_cast<char>(scan::kRight)};
  const std::string up{'\0', static_cast<char>(scan::kUp)};
  // ESC O A ESC [ C in one go is two keys for the table: "8", then "6".
  const std::vector<TableKey> keys = {
      {"6", "\x1b[C"},
      {"6", "\x1bOC"},
      {"4", "\x1b[D"},
      {"4", "\x1bOD"},
      {"8", "\x1b[A"},
      {"86",
       "\x1bOA"
       "\x1b[C"},
      {"6", "", right},
      {"4", "", left},
      {"8", "", up},
      // Cursor down and the modified forms are no command at the table.
      {"x", "\x1b[B"},
      {"", "\x1b[1;5D"},
      {" ", " "},
  };
  auto [keypad_bytes, keypad_file] = play(keys, true);
  auto [cursor_bytes, cursor_file] = play(keys, false);
  EXPECT_EQ(cursor_bytes, keypad_bytes);
  EXPECT_EQ(cursor_file, keypad_file);
  // The marker did move: a call without the moves draws another table.
  auto [still_bytes, still_file] = play({}, true);
  EXPECT_NE(still_bytes, keypad_bytes);
}

TEST(CursorKeys, IgnoredAtOtherPrompts) {
  ScratchDir dir(kEnterDir);
  auto run = [&dir](bool with_cursor_keys) {
    seed_usual(dir);
    WholeCall call;
    if (with_cursor_keys) {
      call.keys("\x1b[D\x1bOC\r\x1b[A");
      call.world.console_key(std::string{'\0', static_cast<char>(scan::kLeft)});
      call.keys("\r\x1bOD\x1b[C4", 10);
    } else {
      call.keys("\r");
      call.keys("\r4", 10);
    }
    EXPECT_TRUE(call.run());
    return call.sent();
  };
  EXPECT_EQ(run(true), run(false));
}

/// A UTF-8 caller's call on the fakes: the line goes through the UTF-8
/// stage, the name comes from a UTF-8 drop file.
struct Utf8Call {
  WholeCall call{remote("Jos\u00e9 M\u00fcller")};
  Utf8Call() {
    call.world.platform.open_line = use_charset(Charset::kUtf8, call.door.session(), call.world.platform.open_line);
  }
};

TEST(Utf8Caller, ScreensGoOutInUtf8AndTheFilesStayCodePage437) {
  ScratchDir dir(kEnterDir);
  seed_usual(dir);
  Utf8Call utf8;
  WholeCall& call = utf8.call;
  // A new player: the title, the welcome, the statistics, the menu.
  call.keys("\r\r\r1");
  call.keys("\x1b[C", 1000);
  call.keys("D", 2000);
  call.keys("N", 3000);
  ASSERT_TRUE(call.run());
  const std::string text = call.text();
  EXPECT_TRUE(
      in_order(text, {"\u2588\u2588", "\u250c\u2500\u2500", "\u2665", "\u2593\u2593", "*** YOUR GAME STATISTICS ***",
                      "Jos\u00e9 M\u00fcller", "\u2554\u2550\u2550", "1.  Play Zarn Krow", "\u2593\u2593"}))
      << text;
  // Every clear homes the cursor, and not one code page 437 byte is left.
  EXPECT_EQ(occurrences(call.sent(), "\x1b[2J"), occurrences(call.sent(), "\x1b[2J\x1b[H"));
  EXPECT_GT(occurrences(call.sent(), "\x1b[2J"), 2);
  EXPECT_TRUE(valid_utf8(call.sent()));
  for (uint8_t suit : {3, 4, 6}) EXPECT_EQ(call.sent().find(static_cast<char>(suit)), std::string::npos);
  // The player file and the mirror keep code page 437.
  EXPECT_NE(dir.get("ZARN.dat").find("\"Jos\x82 M\x81ller\""), std::string::npos) << dir.get("ZARN.dat");
  EXPECT_TRUE(call.console_showed("\xb2\xb2"));
  EXPECT_FALSE(call.console_showed("\u2593"));
}

}  // namespace
}  // namespace zarn::testing
