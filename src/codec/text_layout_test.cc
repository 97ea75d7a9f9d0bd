#include "codec/text_layout.h"

#include <gtest/gtest.h>

namespace zarn {
namespace {

TEST(TextLayout, EscapeRepeatAndFit) {
  EXPECT_EQ(esc("[0;1;36;44m"), "\x1b[0;1;36;44m");
  EXPECT_EQ(esc(""), "\x1b");
  EXPECT_EQ(repeat('\xC4', 3), "\xC4\xC4\xC4");
  EXPECT_EQ(repeat(' ', 0), "");
  EXPECT_EQ(repeat(' ', -4), "");  // a centring that comes out negative adds nothing

  struct Case {
    const char* text;
    int width;
    const char* out;
  };
  const Case cases[] = {
      {"Ann", 6, "Ann   "},  {"Anne Marie Smithson", 10, "Anne Marie"},  // cut to the column
      {"exact", 5, "exact"}, {"", 3, "   "},
      {"any", 0, ""},        {"any", -2, ""},  // no column at all: nothing, never a huge string
  };
  for (const Case& c : cases) EXPECT_EQ(fit(c.text, c.width), c.out) << c.text << " in " << c.width;
}

}  // namespace
}  // namespace zarn
