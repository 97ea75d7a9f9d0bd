#include "codec/caller_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarn {
namespace {

/// The keys a run of caller bytes gives, as text: "<up>" and the like for
/// the cursor keys, "|" between keys.
std::string keys_of(std::string_view bytes) {
  CallerKeyDecoder decoder;
  std::string out;
  for (char c : bytes) {
    std::optional<ConsoleKey> key = decoder.feed(static_cast<uint8_t>(c));
    if (!key) continue;
    if (!out.empty()) out += "|";
    if (key->text.size() == 2 && key->text[0] == '\0') {
      switch (static_cast<uint8_t>(key->text[1])) {
        case scan::kUp:
          out += "<up>";
          break;
        case scan::kDown:
          out += "<down>";
          break;
        case scan::kLeft:
          out += "<left>";
          break;
        case scan::kRight:
          out += "<right>";
          break;
        default:
          out += "<?>";
          break;
      }
    } else {
      out += key->text == "\x1b" ? "<esc>" : key->text;
    }
  }
  return out;
}

TEST(CallerKeys, SequencesToKeys) {
  struct Case {
    const char* bytes;
    const char* keys;
  } cases[] = {
      {"ab", "a|b"},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", "<esc>|<up>|<esc>|<down>|<esc>|<right>|<esc>|<left>"},
      {"\x1bOA\x1bOD", "<esc>|<up>|<esc>|<left>"},
      // Keys the door has no use for, and cursor keys with modifiers, give nothing.
      {"\x1b[H\x1b[1;5A\x1b[15~\x1bOPx", "<esc>|<esc>|<esc>|<esc>|x"},
      // ESC and a byte that starts no sequence: both are keys.
      {"\x1bq", "<esc>|q"},
      {"\x1b\x1b[A", "<esc>|<esc>|<up>"},
      // A byte that cannot be in a sequence ends it and counts on its own.
      {"\x1b[\r", "<esc>|\r"},
      {"\x1bO\x01", "<esc>|\x01"},
  };
  for (const Case& c : cases) EXPECT_EQ(keys_of(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));
}

TEST(CallerKeys, ResetForgetsASequence) {
  CallerKeyDecoder decoder;
  decoder.feed(0x1b);
  decoder.feed('[');
  decoder.reset();
  std::optional<ConsoleKey> key = decoder.feed('A');
  ASSERT_TRUE(key);
  EXPECT_EQ(key->text, "A");
}

}  // namespace
}  // namespace zarn
