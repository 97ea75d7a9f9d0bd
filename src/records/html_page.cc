#include "records/html_page.h"

#include <algorithm>

#include "codec/cp437.h"

namespace zarn {
namespace {

// The 16 colours of a PC text screen, by attribute number (6 is brown).
constexpr const char* kPcColours[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

bool blank_on_black(const ScreenRow& row) {
  return std::all_of(row.begin(), row.end(),
                     [](const Cell& c) { return (c.ch == ' ' || c.ch == 0 || c.ch == 255) && (c.attr & 0x70) == 0; });
}

// One cell's glyph in UTF-8, with the characters HTML gives a meaning to
// written as references.
void append_glyph(std::string& out, uint8_t ch) {
  switch (ch) {
    case '&':
      out += "&amp;";
      return;
    case '<':
      out += "&lt;";
      return;
    case '>':
      out += "&gt;";
      return;
    case '"':
      out += "&quot;";
      return;
    default:
      out += cp437_utf8(ch);
  }
}

std::string style_sheet() {
  std::string css =
      "body{margin:0;padding:16px;background:#202020}\n"
      // Each row is a block of one cell's height and each run fills it, so
      // backgrounds meet from row to row as on the screen.
      ".screen{display:inline-block;background:#000000;color:#aaaaaa;"
      "font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",Consolas,monospace;"
      "font-size:20px;line-height:24px;font-variant-ligatures:none}\n"
      ".screen div{height:24px;white-space:pre;overflow:hidden}\n"
      ".screen span{display:inline-block;height:24px;vertical-align:top}\n"
      ".k{animation:k 1s step-end infinite}\n"
      "@keyframes k{50%{color:transparent}}\n";
  for (int i = 0; i < 16; ++i) css += ".f" + std::to_string(i) + "{color:" + kPcColours[i] + "}\n";
  for (int i = 0; i < 8; ++i) css += ".b" + std::to_string(i) + "{background:" + kPcColours[i] + "}\n";
  return css;
}

std::string classes_of(uint8_t attr) {
  std::string c = "f" + std::to_string(attr & 0x0F) + " b" + std::to_string((attr >> 4) & 0x07);
  if (attr & 0x80) c += " k";
  return c;
}

}  // namespace

std::vector<ScreenRow> ansi_rows(std::string_view ansi) {
  // A bulletin is ANSI: bytes 22 and 25 are glyphs in it, not AVATAR commands.
  LocalTerminal term({.avatar = false});
  term.local_terminal_init(kScreenRows);
  std::vector<ScreenRow> rows;
  term.keep_scrolled_off(&rows);
  term.local_display(ansi);
  term.keep_scrolled_off(nullptr);
  const Screen& screen = term.screen();
  for (int r = 1; r <= kScreenRows; ++r) {
    ScreenRow& row = rows.emplace_back();
    std::copy_n(&screen.at(r, 1), kScreenCols, row.begin());
  }
  while (rows.size() > 1 && blank_on_black(rows.back())) rows.pop_back();
  return rows;
}

std::string html_page(const std::vector<ScreenRow>& rows, std::string_view title) {
  std::string out;
  out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
  for (char ch : title) append_glyph(out, static_cast<uint8_t>(ch));
  out += "</title>\n<style>\n" + style_sheet() + "</style>\n</head>\n<body>\n<div class=\"screen\">\n";
  for (const ScreenRow& row : rows) {
    out += "<div>";
    for (size_t col = 0; col < row.size();) {
      const uint8_t attr = row[col].attr;
      out += "<span class=\"" + classes_of(attr) + "\">";
      for (; col < row.size() && row[col].attr == attr; ++col) append_glyph(out, row[col].ch);
      out += "</span>";
    }
    out += "</div>\n";
  }
  out += "</div>\n</body>\n</html>\n";
  return out;
}

std::string ansi_to_html_page(std::string_view ansi, std::string_view title) {
  return html_page(ansi_rows(ansi), title);
}

std::string html_page_path(std::string_view bulletin_path) {
  const size_t name_at = bulletin_path.find_last_of('/') + 1;  // npos + 1 is 0
  const size_t dot = bulletin_path.find_last_of('.');
  // A leading dot ("/bbs/.scores") names a file, it starts no extension.
  const bool has_extension = dot != std::string_view::npos && dot > name_at;
  return std::string(bulletin_path.substr(0, has_extension ? dot : bulletin_path.size())) + ".html";
}

std::string html_page_title(std::string_view bulletin_path) {
  const size_t name_at = bulletin_path.find_last_of('/') + 1;
  std::string_view name = bulletin_path.substr(name_at);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

}  // namespace zarn
