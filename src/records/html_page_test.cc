// The score page: the cells an ANSI text draws, as HTML.
#include "records/html_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "codec/cp437.h"
#include "records/bulletins.h"
#include "testing/scratch_dir.h"

namespace zarn {
namespace {

constexpr char kEsc[] = "\x1b";

std::string text_of(const ScreenRow& row) {
  std::string out;
  for (const Cell& c : row) out += static_cast<char>(c.ch);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

TEST(HtmlPagePath, TheBulletinsNameWithHtml) {
  const std::pair<const char*, const char*> cases[] = {
      {"ZARNSCOR.ANS", "ZARNSCOR.html"},
      {"/bbs/text/ZARNSCOR.ANS", "/bbs/text/ZARNSCOR.html"},
      {"scores", "scores.html"},
      {"/srv/my.bbs/scores", "/srv/my.bbs/scores.html"},  // a dot of a folder is no extension
      {"/bbs/.scores", "/bbs/.scores.html"},
      {"a.b.ans", "a.b.html"},
  };
  for (const auto& [bulletin, page] : cases) EXPECT_EQ(html_page_path(bulletin), page) << bulletin;
  EXPECT_EQ(html_page_title("/bbs/text/ZARNSCOR.ANS"), "ZARNSCOR");
  EXPECT_EQ(html_page_title("scores"), "scores");
}

// A bulletin taller than the screen keeps its first rows: the rows that
// scrolled off come first, then the screen, without the blank rows below.
TEST(AnsiRows, ATextTallerThanTheScreenKeepsEveryRow) {
  std::string ansi = std::string(kEsc) + "[2J";
  for (int n = 1; n <= 40; ++n) ansi += "row " + std::to_string(n) + "\r\n";
  const std::vector<ScreenRow> rows = ansi_rows(ansi);
  ASSERT_EQ(rows.size(), 40u);
  for (int n = 1; n <= 40; ++n) EXPECT_EQ(text_of(rows[static_cast<size_t>(n - 1)]), "row " + std::to_string(n));

  // A text that fits: its own rows, a blue row at the bottom kept though blank.
  const std::vector<ScreenRow> short_rows =
      ansi_rows(std::string(kEsc) + "[2JA\r\n\r\n" + kEsc + "[44m" + kEsc + "[K" + kEsc + "[0m\r\n\r\n");
  ASSERT_EQ(short_rows.size(), 3u);
  EXPECT_EQ(short_rows[2][0].attr, 0x17);
  EXPECT_EQ(ansi_rows("").size(), 1u);
}

TEST(HtmlPage, RunsOfOneAttributeGlyphsInUtf8AndNothingFromOutside) {
  const std::string ansi =
      std::string(kEsc) + "[2J" + kEsc + "[1;36;44m\xB3<&>\x03" + kEsc + "[0;5;31mX" + kEsc + "[0m \"\xE1\"\r\n";
  const std::string page = ansi_to_html_page(ansi, "SCORES & <more>");
  EXPECT_NE(page.find("<title>SCORES &amp; &lt;more&gt;</title>"), std::string::npos);
  const std::string row = "<div><span class=\"f11 b1\">" + cp437_utf8(0xB3) + "&lt;&amp;&gt;" + cp437_utf8(3) +
                          "</span><span class=\"f4 b0 k\">X</span><span class=\"f7 b0\"> &quot;" + cp437_utf8(0xE1) +
                          "&quot;" + std::string(70, ' ') + "</span></div>\n";
  EXPECT_NE(page.find(row), std::string::npos) << page;
  EXPECT_EQ(page.find("<div><span"), page.rfind("<div><span")) << "one row only";
  for (const char* outside : {"<script", "src=", "href", "url(", "@import", "http"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  // Every PC colour has its class.
  for (const char* rule : {".f6{color:#aa5500}", ".f15{color:#ffffff}", ".b7{background:#aaaaaa}"})
    EXPECT_NE(page.find(rule), std::string::npos) << rule;
}

// The page is written whole beside its bulletin; one it cannot write, or
// whose name is a bulletin's own, is a line for the BBS's log.
TEST(ScorePage, WrittenBesideTheBulletinOrALineForTheLog) {
  testing::ScratchDir dir;
  const std::string ansi = "\x1b[2J\x1b[33mTop 10\r\n";
  EXPECT_EQ(write_score_page(dir.path("SCORES.ANS"), ansi), std::nullopt);
  EXPECT_EQ(dir.get("SCORES.html"), ansi_to_html_page(ansi, "SCORES"));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"SCORES.html"}) << "no temporary left";

  dir.put("SCORES.html", "the sysop's own bulletin");
  EXPECT_EQ(write_score_page(dir.path("SCORES.html"), ansi),
            "zarnkrow: " + dir.path("SCORES.html") +
                ": the name of a bulletin, which it would overwrite (the score page was not written)\n");
  EXPECT_EQ(write_score_page(dir.path("SCORES.ANS"), ansi, dir.path("SCORES.html")),
            "zarnkrow: " + dir.path("SCORES.html") +
                ": the name of a bulletin, which it would overwrite (the score page was not written)\n");
  EXPECT_EQ(dir.get("SCORES.html"), "the sysop's own bulletin");

  EXPECT_EQ(
      write_score_page(dir.path("gone/SCORES.ANS"), ansi),
      "zarnkrow: " + dir.path("gone/SCORES.html") + ": No such file or directory (the score page was not written)\n");
}

// ZARN.CFG naming "b.ANS" and "./b.html": the plain bulletin was replaced
// by the page, because the names differ as texts. Any spelling of the
// plain bulletin, or a link to it, is that bulletin.
TEST(ScorePage, ABulletinByAnotherSpellingIsNeverOverwritten) {
  namespace fs = std::filesystem;
  testing::ScratchDir dir(testing::kEnterDir);
  const std::string ansi = "\x1b[2J\x1b[33mTop 10\r\n";
  dir.make_dir("sub");
  fs::create_symlink("b.html", "plain-link.txt");
  for (const char* plain : {"./b.html", "sub/../b.html", "plain-link.txt", "b.html"}) {
    SCOPED_TRACE(plain);
    dir.put("b.html", "the plain bulletin");
    EXPECT_EQ(write_score_page("b.ANS", ansi, plain),
              "zarnkrow: b.html: the name of a bulletin, which it would overwrite (the score page was not"
              " written)\n");
    EXPECT_EQ(dir.get("b.html"), "the plain bulletin");
  }
  // Another file of that name elsewhere is no bulletin of this page.
  dir.put("sub/b.html", "elsewhere");
  EXPECT_EQ(write_score_page("b.ANS", ansi, "sub/b.html"), std::nullopt);
  EXPECT_EQ(dir.get("b.html"), ansi_to_html_page(ansi, "b"));
}

}  // namespace
}  // namespace zarn
