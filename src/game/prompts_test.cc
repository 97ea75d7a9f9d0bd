// The one-key prompt, the Enter prompt and the checkpoint.
#include "game/prompts.h"

#include <gtest/gtest.h>

#include "game/exits.h"
#include "game/test_support.h"

namespace zarn::testing {
namespace {

TEST(KeyPrompt, CallerKeys) {
  struct Case {
    const char* typed;
    const char* result;
    const char* sent;  // what the caller sees of it
  };
  const Case cases[] = {
      {"a", "A", "A\r\n"},
      {"~", "~", "~\r\n"},
      {" ", " ", " \r\n"},
      // Control characters, DEL and bytes above "~" are no keys.
      {"\b\t\x1b\x7f\xE9z", "Z", "Z\r\n"},
      // A caller's cursor keys arrive as ESC sequences and are dropped whole.
      {"\x1b[A\x1b[D5", "5", "5\r\n"},
      {"\x1bOBq", "Q", "Q\r\n"},
      {"\x1b[1;5Cx", "X", "X\r\n"},
      // A lone Escape does not swallow the key after it.
      {"\x1bq", "Q", "Q\r\n"},
      {"\x1b\r", "\r", ""},
      // Enter: no echo and no line end.
      {"\r", "\r", ""},
  };
  for (const Case& c : cases) {
    GameWorld w;
    w.type(c.typed);
    EXPECT_EQ(key_prompt(w.game), c.result) << c.typed;
    EXPECT_EQ(w.world.line.sent, c.sent) << c.typed;
  }
}

TEST(KeyPrompt, ConsoleExtendedKeysAreIgnored) {
  GameWorld w;
  for (int scan : {scan::kUp, scan::kDown, scan::kLeft, scan::kRight})
    w.world.console_key(std::string{'\0', static_cast<char>(scan)});
  w.world.alt_key(16);  // an Alt key with no sysop meaning (Alt-Q) is dropped
  w.world.console_key("b");
  EXPECT_EQ(key_prompt(w.game), "B");
  EXPECT_EQ(w.world.line.sent, "B\r\n");
}

TEST(KeyPrompt, EchoOffSendsOnlyTheLineEnd) {
  GameWorld w;
  w.game.echo = false;
  w.type("k");
  EXPECT_EQ(key_prompt(w.game), "K");
  EXPECT_EQ(w.world.line.sent, "\r\n");
}

TEST(KeyPrompt, LocalPlayReadsTheConsole) {
  GameWorld w(true);
  w.type("m");
  EXPECT_EQ(key_prompt(w.game), "M");
  EXPECT_EQ(row_text(w.door.screen(), 1).substr(0, 1), "M");
}

TEST(PressEnterPrompt, AnyKeyContinues) {
  for (const char* key : {"\r", "x"}) {
    GameWorld w;
    w.type(key);
    press_enter_prompt(w.game);
    const std::string text = without_escapes(w.world.line.sent);
    const std::string prompt = "                         Press [ENTER] to continue...";
    EXPECT_EQ(text.substr(0, prompt.size()), prompt) << key;
  }
}

// A carrier lost while the checkpoint sends pending text: the text goes out
// once, and the next screen does not show it again.
TEST(FlushAndCheck, PendingTextIsSentOnceEvenWhenTheCarrierIsLost) {
  GameWorld w;
  w.game.pending_text = "pending";
  w.world.line.carrier_lost_at = w.world.clock.now_ms;
  EXPECT_THROW(flush_and_check(w.game), ExitRequest);
  EXPECT_TRUE(w.game.pending_text.empty());
  flush_and_check(w.game);  // the exit sequence's first checkpoint
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(w.row(r).find("pending"), std::string::npos) << r;
}

}  // namespace
}  // namespace zarn::testing
