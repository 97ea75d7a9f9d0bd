#include "records/sequential.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/run_error.h"
#include "testing/checks.h"
#include "testing/scratch_dir.h"

namespace zarn {
namespace {

using testing::error_of;

using Fields = std::vector<std::string>;

Fields read_all(const std::string& bytes) {
  SequentialReader in{bytes};
  Fields out;
  while (!in.at_end()) out.push_back(in.next_field());
  return out;
}

TEST(SequentialReader, ReadsFieldsTheClassicWay) {
  struct Case {
    const char* what;
    std::string in;
    Fields out;
  };
  const Case cases[] = {
      {"CR LF",
       "\"Ann\",\"01-02-2024\",\" 700\"\r\n\"Bob\",\"x\",\" 5\"\r\n",
       {"Ann", "01-02-2024", " 700", "Bob", "x", " 5"}},
      {"LF", "\"Ann\",\"d\",\" 700\"\n\"Bob\",\"x\",\" 5\"\n", {"Ann", "d", " 700", "Bob", "x", " 5"}},
      {"CR", "\"Ann\",\"d\",\" 700\"\r\"Bob\",\"x\",\" 5\"\r", {"Ann", "d", " 700", "Bob", "x", " 5"}},
      {"no last line end", "\"a\",\"b\"", {"a", "b"}},
      {"quoted comma", "\"Smith, John\",\"x\"", {"Smith, John", "x"}},
      {"unquoted blanks", "  Ann  , b ,c\t", {"Ann", "b", "c"}},
      {"blanks inside quotes kept", "   \"  x  \"  ,y", {"  x  ", "y"}},
      {"after the closing quote", "\"Jo\"e\",\"d\"", {"Jo", "d"}},
      {"record across lines", "\"a\",\"b\"\r\n\"c\"\r\n\"d\",\"e\",\"f\"\r\n", {"a", "b", "c", "d", "e", "f"}},
      {"empty fields", "\"\",,\"\"", {"", "", ""}},
      {"unclosed quote ends at the line end", "\"abc,def\r\n\"x\",\"y\"", {"abc,def", "x", "y"}},
      {"lone quote", "\"", {""}},
      {"lone comma", ",", {""}},
      {"blank lines", "\"a\"\r\n\r\n\n  \r\"b\"", {"a", "b"}},
      {"unquoted across line end", "ab\r\ncd", {"ab", "cd"}},
      {"DOS end-of-file mark", "\"a\",\"b\"\r\n\x1A", {"a", "b"}},
      {"mark with blanks after", "\"a\"\r\n\x1A\r\n \x1A", {"a"}},
      {"0x1A inside data",
       "\"a\x1A"
       "b\",\x1A,c",
       {"a\x1A"
        "b",
        "\x1A", "c"}},
      {"NUL and high bytes", std::string("\"a\0b\",\xB3\xFF", 8), {std::string("a\0b", 3), "\xB3\xFF"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_all(c.in), c.out) << c.what;
  }
}

TEST(SequentialReader, LongFieldIsKeptWhole) {
  std::string name(100000, 'x');
  EXPECT_EQ(read_all("\"" + name + "\",b"), (Fields{name, "b"}));
}

TEST(SequentialReader, ReadingPastTheEndIs62) {
  for (const char* in : {"", "   ", "\r\n\r\n", "\x1A", " \r\n\x1A\n"}) {
    SequentialReader r{in};
    EXPECT_TRUE(r.at_end()) << "'" << in << "'";
    EXPECT_EQ(error_of([&] { r.next_field(); }), kErrPastEnd) << "'" << in << "'";
  }
  SequentialReader r{"\"a\",\"b\"\r\n"};
  r.next_field();
  EXPECT_FALSE(r.at_end());
  r.next_field();
  EXPECT_TRUE(r.at_end());
  EXPECT_EQ(error_of([&] { r.next_field(); }), kErrPastEnd);
}

TEST(WholeLines, KeepsEverythingUpToTheLineEnd) {
  const std::string cfg =
      "Joe's BBS, Springfield\r\n"
      "\"quoted\"\n"
      "\r"
      "  C:\\BBS\\ZARN.ANS  \r\n"
      "ZARN.ASC\r\n"
      "ignored\r\n";
  EXPECT_EQ(parse_whole_lines(cfg, 5),
            (Fields{"Joe's BBS, Springfield", "\"quoted\"", "", "  C:\\BBS\\ZARN.ANS  ", "ZARN.ASC"}));
  EXPECT_EQ(parse_whole_lines("a\nb\nc\nd\ne", 5), (Fields{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(parse_whole_lines("a\r\rc\nd\ne\n\x1A", 5), (Fields{"a", "", "c", "d", "e"}));
}

TEST(WholeLines, FewerLinesThanAskedIs62) {
  for (const char* in : {"", "a\r\nb\r\nc\r\nd\r\n", "a\nb\nc\nd", "a\nb\nc\nd\n\x1A"}) {
    EXPECT_EQ(error_of([&] { parse_whole_lines(in, 5); }), kErrPastEnd) << "'" << in << "'";
  }
}

TEST(WholeLines, FromAFile) {
  testing::ScratchDir dir;
  EXPECT_EQ(error_of([&] { load_whole_lines(dir.path("ZARN.CFG"), 5); }), kErrFileNotFound);
  dir.put("ZARN.CFG", "My BBS\n\n\nZARN.ANS\nZARN.ASC\n");
  EXPECT_EQ(load_whole_lines(dir.path("ZARN.CFG"), 5), (Fields{"My BBS", "", "", "ZARN.ANS", "ZARN.ASC"}));
  dir.put("ZARN.CFG", "My BBS\n\n\nZARN.ANS\n");
  EXPECT_EQ(error_of([&] { load_whole_lines(dir.path("ZARN.CFG"), 5); }), kErrPastEnd);
}

TEST(QuotedLine, KeepsTheLineReadable) {
  EXPECT_EQ(format_quoted_line({"Ann", "01-02-2024", " 700"}), "\"Ann\",\"01-02-2024\",\" 700\"\r\n");
  EXPECT_EQ(format_quoted_line({"Smith, John", "", ""}), "\"Smith, John\",\"\",\"\"\r\n");
  // A quote or a line end inside a field would split or shift the record.
  const std::string line = format_quoted_line({"Jo \"X\", Y", "a\r\nb", " 5"});
  EXPECT_EQ(line, "\"Jo 'X', Y\",\"a  b\",\" 5\"\r\n");
  EXPECT_EQ(read_all(line), (Fields{"Jo 'X', Y", "a  b", " 5"}));
}

}  // namespace
}  // namespace zarn
