// The one-key prompt fed arbitrary caller bytes on a started door (the
// fakes): key_prompt is called until the caller's bytes are used up, and
// every key it gives must be Enter ("\r") or one upper-case printable byte.
// It may also end the call (three idle minutes once only swallowed bytes
// are left); nothing else may come out of it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/exits.h"
#include "game/handlers.h"
#include "game/prompts.h"
#include "game/test_support.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& key = {}) {
  std::fprintf(stderr, "key prompt invariant broken: %s (key of %zu bytes", what, key.size());
  for (unsigned char c : key) std::fprintf(stderr, " %02x", c);
  std::fprintf(stderr, ")\n");
  std::abort();
}

bool is_prompt_key(const std::string& key) {
  if (key == "\r") return true;
  if (key.size() != 1) return false;
  const char c = key[0];
  return c >= 32 && c <= 126 && !(c >= 'a' && c <= 'z');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  zarn::testing::GameWorld w;
  w.game.echo = (data[0] & 1) == 0;
  // As in a call: the minute timer is what ends a prompt nobody answers.
  zarn::arm_event_traps(w.game);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  w.type(bytes);
  size_t keys = 0;
  try {
    while (!w.world.line.input.empty()) {
      const std::string key = zarn::key_prompt(w.game);
      if (!is_prompt_key(key)) fail("not a prompt key", key);
      if (++keys > bytes.size()) fail("more keys than bytes typed");
    }
  } catch (const zarn::ExitRequest& e) {
    if (e.reason != zarn::NoInput) fail("the prompt ended the call for another reason");
  }
  const zarn::Screen& s = w.door.screen();
  if (s.cursor_row < 1 || s.cursor_row > zarn::kScreenRows || s.cursor_col < 1 || s.cursor_col > zarn::kScreenCols) {
    fail("hardware cursor off the screen");
  }
  return 0;
}
