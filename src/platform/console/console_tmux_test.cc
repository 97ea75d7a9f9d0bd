// The console under a real terminal emulator: tmux runs this test binary as
// a pane's program (ZARN_PANE_REPORT names its report file), which draws and
// reports the keys it decodes; the test reads the pane's cells and colours
// back and types through tmux. Skipped where tmux is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/console/console_curses.h"
#include "testing/console_util.h"
#include "testing/scratch_dir.h"

namespace zarn {
namespace {

int pane_program(const char* report_path) {
  int rep = ::open(report_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  auto console = open_console();
  if (!console->available()) {
    testing::report(rep, "no console");
    return 1;
  }
  console->show(testing::sample_screen());
  testing::report(rep, "shown");
  testing::report_keys_until_q(*console, rep);
  console->restore();
  testing::report(rep, "restored");
  // Stays until the server ends, so the test reads the pane as the console
  // left it, not as tmux shows a dead pane.
  poll(nullptr, 0, testing::kPtyTimeoutMs);
  return 0;
}

// Runs before the tests when tmux started this binary as its pane program.
[[maybe_unused]] const bool kIsPaneProgram = [] {
  if (const char* path = std::getenv("ZARN_PANE_REPORT")) std::exit(pane_program(path));
  return false;
}();

// One cell of a captured pane: its character and the colours and
// attributes the SGR sequences before it set.
struct PaneCell {
  std::string ch;
  int fg = -1, bg = -1;  // -1: the terminal's default
  bool bold = false, blink = false;
};

void apply_sgr(const std::string& params, PaneCell& style) {
  std::vector<int> p;
  std::stringstream in(params);
  for (std::string field; std::getline(in, field, ';');) {
    p.push_back(field.empty() ? 0 : std::stoi(field));
  }
  if (p.empty()) p.push_back(0);
  for (size_t i = 0; i < p.size(); ++i) {
    int n = p[i];
    if (n == 0)
      style = PaneCell{};
    else if (n == 1)
      style.bold = true;
    else if (n == 5)
      style.blink = true;
    else if (n == 22)
      style.bold = false;
    else if (n == 25)
      style.blink = false;
    else if (n >= 30 && n <= 37)
      style.fg = n - 30;
    else if (n == 39)
      style.fg = -1;
    else if (n >= 40 && n <= 47)
      style.bg = n - 40;
    else if (n == 49)
      style.bg = -1;
    else if (n >= 90 && n <= 97)
      style.fg = n - 90 + 8;
    else if (n >= 100 && n <= 107)
      style.bg = n - 100 + 8;
    else if ((n == 38 || n == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      (n == 38 ? style.fg : style.bg) = p[i + 2];
      i += 2;
    }
  }
}

// Parses `capture-pane -p -e` output into rows of cells.
std::vector<std::vector<PaneCell>> parse_capture(const std::string& text) {
  std::vector<std::vector<PaneCell>> rows(1);
  PaneCell style;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = text[i];
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = text.find_first_not_of("0123456789;", i + 2);
      if (end == std::string::npos) break;
      if (text[end] == 'm') apply_sgr(text.substr(i + 2, end - i - 2), style);
      i = end + 1;
    } else {
      size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      PaneCell cell = style;
      cell.ch = text.substr(i, len);
      rows.back().push_back(cell);
      i += len;
    }
  }
  return rows;
}

class TmuxServer {
 public:
  TmuxServer() { std::ofstream(dir_ + "/conf") << "set -g default-terminal screen\n"; }
  ~TmuxServer() { run("kill-server"); }
  /// Runs one tmux command against this server; its output.
  std::string run(const std::string& args) {
    std::string command = "LC_ALL=C.UTF-8 tmux -S " + dir_ + "/sock -f " + dir_ + "/conf " + args + " 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buf[4096];
      for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      pclose(p);
    }
    return out;
  }
  std::string report_path() const { return dir_ + "/report"; }
  /// The report lines the pane program has written so far.
  std::vector<std::string> reports() const {
    std::vector<std::string> lines;
    std::ifstream in(report_path());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  /// Waits until the pane program has written `count` lines; the last.
  std::string wait_report(size_t count) const {
    for (int tries = 0; tries < testing::kPtyTimeoutMs / 20; ++tries) {
      auto lines = reports();
      if (lines.size() >= count) return lines[count - 1];
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "(no report)";
  }

 private:
  testing::ScratchDir scratch_;
  std::string dir_ = scratch_.dir().string();
};

std::string self_path() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

TEST(ConsoleUnderTmux, CellsShowAndKeysArrive) {
  if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  TmuxServer tmux;
  std::string program =
      "env ZARN_PANE_REPORT=" + tmux.report_path() + " LC_ALL=C.UTF-8 TERM=screen '" + self_path() + "'";
  tmux.run("new-session -d -s zarn -x 80 -y 25 \"" + program + "\"");
  ASSERT_EQ(tmux.wait_report(1), "shown");

  auto rows = parse_capture(tmux.run("capture-pane -p -e -t zarn"));
  ASSERT_GE(rows.size(), 3u);
  ASSERT_GE(rows[0].size(), 1u);
  ASSERT_GE(rows[1].size(), 2u);
  ASSERT_GE(rows[2].size(), 4u);
  // TERM=screen has 8 colours: bright ones are bold.
  const PaneCell& heart = rows[0][0];
  EXPECT_EQ(heart.ch, "\xE2\x99\xA5");
  EXPECT_EQ(heart.fg, 1);
  EXPECT_EQ(heart.bg, 4);
  EXPECT_TRUE(heart.bold);
  EXPECT_EQ(rows[1][0].ch + rows[1][1].ch, "\xE2\x95\x94\xE2\x95\x90");
  EXPECT_EQ(rows[1][0].fg, 7);
  EXPECT_FALSE(rows[1][0].bold);
  std::string word;
  for (int i = 0; i < 4; ++i) {
    word += rows[2][i].ch;
    EXPECT_EQ(rows[2][i].fg, 2);
    EXPECT_TRUE(rows[2][i].bold);
    EXPECT_TRUE(rows[2][i].blink);
  }
  EXPECT_EQ(word, "Zarn");
  EXPECT_EQ(tmux.run("display -p -t zarn '#{cursor_flag}'"), "0\n");

  struct Typed {
    const char* key;
    const char* decoded;
  };
  const Typed typed[] = {{"F10", "X68"},  {"M-c", "A46"},   {"M-h", "A35"},  {"Up", "X72"},
                         {"Left", "X75"}, {"Escape", "27"}, {"Enter", "13"}, {"BSpace", "8"}};
  size_t count = 1;
  for (const Typed& t : typed) {
    tmux.run(std::string("send-keys -t zarn ") + t.key);
    EXPECT_EQ(tmux.wait_report(++count), t.decoded) << t.key;
  }
  tmux.run("send-keys -t zarn q");
  EXPECT_EQ(tmux.wait_report(++count), "113");
  EXPECT_EQ(tmux.wait_report(++count), "restored");
  EXPECT_EQ(tmux.run("display -p -t zarn '#{alternate_on} #{cursor_flag}'"), "0 1\n");
}

}  // namespace
}  // namespace zarn
