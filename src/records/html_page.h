#pragma once
// The score pages for the BBS's web site: an ANSI bulletin drawn by the
// door's own emulator into cells, and the cells as one self-contained HTML
// page (the 16 colours of a PC text screen, code page 437 glyphs in UTF-8,
// no script, nothing fetched from elsewhere).
#include <string>
#include <string_view>
#include <vector>

#include "term/local_terminal.h"

namespace zarn {

/// The rows an ANSI text draws, as a screen shows them: everything that
/// scrolled off the top of the screen first, then the screen's rows, down
/// to the last that is not blank on black (at least one row).
std::vector<ScreenRow> ansi_rows(std::string_view ansi);

/// The page of `rows`: one `div` per row, one `span` per run of cells of
/// one attribute, classes f0-f15 (foreground), b0-b7 (background) and k
/// (blink). `title` is code page 437 like the cells.
std::string html_page(const std::vector<ScreenRow>& rows, std::string_view title);

/// The page of the screen an ANSI bulletin draws.
std::string ansi_to_html_page(std::string_view ansi, std::string_view title);

/// Where the page of a bulletin goes: its name with the extension `.html`
/// ("ZARNSCOR.ANS" gets "ZARNSCOR.html", "scores" gets "scores.html").
std::string html_page_path(std::string_view bulletin_path);

/// The bulletin's file name without folder and extension, the page's title.
std::string html_page_title(std::string_view bulletin_path);

}  // namespace zarn
