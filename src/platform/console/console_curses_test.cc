/*
 * Runs the curses console inside child processes, nearly all of them on a pseudo-terminal, and
 * checks it from the outside. The child opens the console and sends words over a report
 * descriptor; the parent reads those words, types bytes, resizes or hangs up the terminal, and
 * searches what the child drew. The two sides keep in step through the reports: the parent waits
 * for one such as "shown" or "ready", or for drawn text, before it types. Environment changes are
 * made in the child before the console opens, because TERM and the locale are read at that moment.
 */
#include "platform/console/console_curses.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <vector>

#include "platform/process/signals.h"
#include "testing/console_util.h"
#include "testing/pty_child.h"

namespace zarn {
namespace {

using testing::key_word;
using testing::PtyChild;
using testing::put;
using testing::report;
using testing::report_keys_until_q;
using testing::same_modes;
using testing::sample_screen;

// xterm-256color's sequences for what the checks look for.
constexpr char kLeaveAlternate[] = "\x1b[?1049l";
constexpr char kCursorShown[] = "\x1b[?25h";

// True when some SGR sequence ("ESC [ ... m") in the text has the parameter.
bool has_sgr(const std::string& text, int param) {
  // For "ESC [1;31;44m" the parameters become "1;31;44;", which split into 1, 31 and 44. Whole
  // parameters are compared, so asking for 3 does not match 31.
  for (size_t at = text.find("\x1b["); at != std::string::npos; at = text.find("\x1b[", at + 1)) {
    size_t end = text.find_first_not_of("0123456789;", at + 2);
    // Other control sequences stop here: a cursor move such as "ESC [5;1H" ends in H, and "ESC
    // [?25h" stops at the question mark.
    if (end == std::string::npos || text[end] != 'm') continue;
    // The added semicolon ends the last parameter too, so the loop below needs no special case for
    // it.
    std::string params = text.substr(at + 2, end - (at + 2)) + ";";
    for (size_t p = 0, q; (q = params.find(';', p)) != std::string::npos; p = q + 1) {
      if (params.substr(p, q - p) == std::to_string(param)) return true;
    }
  }
  return false;
}

std::unique_ptr<Console> open_or_report(int rep) {
  auto console = open_console();
  // open_console() hands back a NullConsole rather than a null pointer, so the child can go on.
  // The extra report arrives first and fails the parent's check for "shown" or "ready".
  if (!console->available()) report(rep, "no console");
  return console;
}

TEST(CursesConsole, DrawsGlyphsAndPcColours) {
  // A 256-colour terminal takes the bright colours as colours 8-15; an
  // 8-colour one as bold.
  struct Case {
    const char* term;
    std::vector<int> heart_sgr, word_sgr;
  };
  // PC colour 12 on 1 shows both paths. With 16 colours the pair is 1 * 16 + 12 = 28, whose
  // foreground is curses red 1 + 8 = 9, sent as 91, on blue, sent as 44. With 8 colours the pair
  // is 1 * 8 + 4 = 12, giving 31 on 44, and the bright bit becomes bold, 1. The 5 expected for the
  // word is blink, from the attribute's top bit.
  const Case cases[] = {
      {"xterm-256color", {91, 44}, {5, 92}},
      {"screen", {1, 31, 44}, {5, 1, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    PtyChild child([&c](int rep) {
      setenv("TERM", c.term, 1);
      // The size of the caller's screen, as a BBS may export it: not the
      // console's.
      setenv("LINES", "10", 1);
      setenv("COLUMNS", "40", 1);
      auto console = open_or_report(rep);
      console->show(sample_screen());
      report(rep, "shown");
      report_keys_until_q(*console, rep);
      return 0;
    });
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.next_report(), "shown");
    size_t heart = child.wait_for_output("\xE2\x99\xA5");
    ASSERT_NE(heart, std::string::npos);
    std::string before_heart = child.output().substr(0, heart);
    for (int p : c.heart_sgr) EXPECT_TRUE(has_sgr(before_heart, p)) << p;
    // These are the UTF-8 bytes of a double-line corner followed by a double horizontal line.
    EXPECT_NE(child.wait_for_output("\xE2\x95\x94\xE2\x95\x90"), std::string::npos);
    size_t word = child.wait_for_output("Zarn");
    ASSERT_NE(word, std::string::npos);
    // The search starts at the heart, so attributes sent before it cannot satisfy the checks for
    // the word.
    std::string before_word = child.output().substr(heart, word - heart);
    for (int p : c.word_sgr) EXPECT_TRUE(has_sgr(before_word, p)) << p;
    child.type("q");
    EXPECT_EQ(child.wait_exit(), 0);
  }
}

TEST(CursesConsole, WithoutUtf8DrawsAsciiStandIns) {
  PtyChild child([](int rep) {
    // LC_ALL overrides LC_CTYPE and LANG, so locale_is_utf8() answers false whatever locale the
    // tests run under.
    setenv("LC_ALL", "C", 1);
    auto console = open_or_report(rep);
    console->show(sample_screen());
    report(rep, "shown");
    report_keys_until_q(*console, rep);
    return 0;
  });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.next_report(), "shown");
  ASSERT_NE(child.wait_for_output("Zarn"), std::string::npos);
  EXPECT_NE(child.output().find("h"), std::string::npos);
  EXPECT_NE(child.output().find("+-"), std::string::npos);
  // The cast matters where char is signed: 0xE2 would be -30 there and pass as less than 0x80.
  for (char c : child.output()) ASSERT_LT(static_cast<uint8_t>(c), 0x80);
  child.type("q");
  EXPECT_EQ(child.wait_exit(), 0);
}

TEST(CursesConsole, TerminalKeysArriveAsPcKeys) {
  PtyChild child([](int rep) {
    auto console = open_or_report(rep);
    console->show(Screen{});
    report(rep, "ready");
    report_keys_until_q(*console, rep);
    return 0;
  });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.next_report(), "ready");
  struct Typed {
    std::string bytes;
    // Expected report: X and the scan code for an extended key, A and the scan code for an Alt
    // key, otherwise the byte in decimal.
    std::string key;
  };
  // The Alt-C bytes are split into two literals because c is a hex digit: written together, the
  // compiler would read one escape, 0x1bc. The last entry is a two-byte UTF-8 letter that must
  // arrive as its single code page 437 byte, 130.
  const Typed typed[] = {
      {"\x1b[21~", "X68"},
      {"\x1b"
       "c",
       "A46"},
      {"\x1bj", "A36"},
      {"\x1b-", "A130"},
      {"\x1b=", "A131"},
      {"\x1b[A", "X72"},
      {"\x1bOB", "X80"},
      {"\x1b[D", "X75"},
      {"\x1b[C", "X77"},
      {"\x1b", "27"},
      {"x", "120"},
      {"\r", "13"},
      {"\x7f", "8"},
      {"\x03", "3"},
      {"\x1a", "26"},
      {"\xC3\xA9", "130"},
  };
  for (const Typed& t : typed) {
    // Each key is reported before the next is typed. The lone ESC depends on this: sent together
    // with the x after it, the two would read as Alt-X.
    child.type(t.bytes);
    EXPECT_EQ(child.next_report(), t.key) << "typed " << ::testing::PrintToString(t.bytes);
  }
  child.type("q");
  EXPECT_EQ(child.next_report(), "113");
  EXPECT_EQ(child.wait_exit(), 0);
}

TEST(CursesConsole, TakeF10FindsItBehindEarlierKeys) {
  PtyChild child([](int rep) {
    auto console = open_or_report(rep);
    report(rep, "ready");
    while (!console->peek_key()) poll(nullptr, 0, 10);
    // The three keys were typed in one write; let all of it arrive.
    poll(nullptr, 0, 300);
    report(rep, console->take_f10() ? "f10" : "no f10");
    // One F10 was typed and the first call removed it from the queue, so this call must find none,
    // while a and b stay in their order.
    report(rep, console->take_f10() ? "f10" : "no f10");
    while (auto k = console->take_key()) report(rep, key_word(*k));
    return 0;
  });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.next_report(), "ready");
  child.type("a\x1b[21~b");
  EXPECT_EQ(child.next_report(), "f10");
  EXPECT_EQ(child.next_report(), "no f10");
  EXPECT_EQ(child.next_report(), "97");
  EXPECT_EQ(child.next_report(), "98");
  EXPECT_EQ(child.wait_exit(), 0);
}

TEST(CursesConsole, RestoresTheTerminalOnEveryWayOut) {
  for (std::string way : {"restore", "destructor", "fatal signal"}) {
    SCOPED_TRACE(way);
    PtyChild child([&way](int rep) {
      // The fatal signal case needs these handlers: open() only registers the hook that puts the
      // terminal back.
      install_signal_handlers();
      auto console = open_or_report(rep);
      console->show(sample_screen());
      report(rep, "shown");
      while (!console->peek_key()) poll(nullptr, 0, 10);
      if (way == "restore") {
        console->restore();
        console->show(sample_screen());  // shows nothing after the end
      } else if (way == "destructor") {
        console.reset();
      } else {
        rlimit no_core{0, 0};
        // SIGQUIT dumps core by default; a limit of 0 keeps the test from leaving a core file.
        setrlimit(RLIMIT_CORE, &no_core);
        raise(SIGQUIT);
      }
      report(rep, "restored");
      // Holds the child here so the parent looks at the terminal before the console's destructor
      // and exit hook run. What it finds restored is then the work of the way under test.
      poll(nullptr, 0, testing::kPtyTimeoutMs);
      return 0;
    });
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.next_report(), "shown");
    size_t drawn = child.wait_for_output("Zarn");
    ASSERT_NE(drawn, std::string::npos);
    // The child is still waiting for a key, so these are the modes curses set. Without this check,
    // a console that never changed them would pass the comparison at the end.
    EXPECT_FALSE(same_modes(child.modes(), child.initial_modes()));
    child.type("x");
    if (way == "fatal signal") {
      EXPECT_EQ(child.wait_exit(), 128 + SIGQUIT);
    } else {
      EXPECT_EQ(child.next_report(), "restored");
    }
    size_t left = child.wait_for_output(kLeaveAlternate, drawn);
    EXPECT_NE(left, std::string::npos);
    EXPECT_NE(child.output().find(kCursorShown, drawn), std::string::npos);
    EXPECT_TRUE(same_modes(child.modes(), child.initial_modes()));
    if (left != std::string::npos) {
      // Any drawing after the alternate screen was left would land on the user's normal screen;
      // this also covers the show() made after restore().
      EXPECT_EQ(child.output().find("Zarn", left), std::string::npos);
    }
  }
}

TEST(CursesConsole, TooSmallTerminalShowsANoticeUntilResized) {
  PtyChild child(
      [](int rep) {
        auto console = open_or_report(rep);
        report(rep, "ready");
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
          // Repeated calls are what notice the resize, since paint() asks the terminal for its
          // size each time.
          console->show(sample_screen());
          if (auto k = console->take_key(); k && k->text == "q") break;
          poll(nullptr, 0, 20);
        }
        return 0;
      },
      24, 80);
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.next_report(), "ready");
  size_t notice = child.wait_for_output("Please make this terminal at least 80 x 25.");
  ASSERT_NE(notice, std::string::npos);
  // The notice uses pair 7, PC colour 7 on black, which is sent as 37.
  EXPECT_TRUE(has_sgr(child.output().substr(0, notice), 37));  // grey, not black on black
  EXPECT_EQ(child.output().find("Zarn"), std::string::npos);
  child.resize(25, 80);
  EXPECT_NE(child.wait_for_output("Zarn", notice), std::string::npos);
  child.type("q");
  EXPECT_EQ(child.wait_exit(), 0);
}

// An Enter typed under the notice once moved the title on unseen: the keys
// wait until the screen is back, and only F10 acts meanwhile.
TEST(CursesConsole, KeysWaitWhileTheTooSmallNoticeStands) {
  PtyChild child(
      [](int rep) {
        auto console = open_or_report(rep);
        report(rep, "ready");
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
          console->show(sample_screen());
          // Keys first: a key let through would be reported before F10.
          if (auto k = console->take_key()) {
            report(rep, key_word(*k));
            if (k->text == "q") break;
          }
          if (console->take_f10()) report(rep, "F10");
          poll(nullptr, 0, 20);
        }
        return 0;
      },
      24, 80);
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.next_report(), "ready");
  ASSERT_NE(child.wait_for_output("Please make this terminal at least 80 x 25."), std::string::npos);
  child.type("\rx");
  child.type("\x1b[21~");
  // Enter and x were typed earlier, yet F10 comes first: take_key() gives nothing while the notice
  // stands, and take_f10() searches the whole queue regardless.
  EXPECT_EQ(child.next_report(), "F10");
  child.resize(25, 80);
  EXPECT_EQ(child.next_report(), "13");
  EXPECT_EQ(child.next_report(), "120");
  child.type("q");
  EXPECT_EQ(child.next_report(), "113");
  EXPECT_EQ(child.wait_exit(), 0);
}

TEST(CursesConsole, HungUpTerminalIsLost) {
  PtyChild child([](int rep) {
    // Hanging up the terminal raises SIGHUP, which would end the child before it could report.
    // With the signal ignored, lost() has to learn of the hang-up from reading the terminal.
    signal(SIGHUP, SIG_IGN);
    auto console = open_or_report(rep);
    console->show(sample_screen());
    report(rep, console->wait_fd() >= 0 ? "ready" : "no wait fd");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!console->lost() && std::chrono::steady_clock::now() < deadline) {
      // Called for its side effect: reading the input is what sets the lost flag.
      console->peek_key();
      poll(nullptr, 0, 20);
    }
    report(rep, console->lost() ? "lost" : "not lost");
    report(rep, "wait fd " + std::to_string(console->wait_fd()));
    console->show(sample_screen());  // must not block or fail on a dead terminal
    console->restore();
    return 0;
  });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.next_report(), "ready");
  child.hang_up();
  EXPECT_EQ(child.next_report(), "lost");
  EXPECT_EQ(child.next_report(), "wait fd -1");
  EXPECT_EQ(child.wait_exit(), 0);
}

TEST(CursesConsole, SuspendHandsTheTerminalBackAndResumeRedraws) {
  PtyChild child([](int rep) {
    auto console = open_or_report(rep);
    Screen s;
    put(s, 2, 1, "Type EXIT to return to door", 0x07);
    // With the cursor on row 5, suspend() writes out rows 1 to 4, which include the text on row 2.
    s.cursor_row = 5;
    console->show(s);
    while (!console->peek_key()) poll(nullptr, 0, 10);
    // Takes the x that was only a signal to go on; left in the queue, it would be reported before
    // the F10 typed after resume.
    console->take_key();
    console->suspend();
    report(rep, console->wait_fd() < 0 ? "suspended" : "still waiting on the terminal");
    // Leaves the parent time to compare the terminal's modes before resume() changes them again.
    poll(nullptr, 0, 300);
    console->resume();
    report(rep, "resumed");
    report_keys_until_q(*console, rep);
    return 0;
  });
  ASSERT_TRUE(child.started());
  size_t drawn = child.wait_for_output("Type EXIT");
  ASSERT_NE(drawn, std::string::npos);
  child.type("x");
  ASSERT_EQ(child.next_report(), "suspended");
  EXPECT_TRUE(same_modes(child.modes(), child.initial_modes()));
  // The text above the cursor is written again on the normal screen.
  size_t left = child.wait_for_output(kLeaveAlternate, drawn);
  ASSERT_NE(left, std::string::npos);
  // The carriage return directly after the text shows that the row's trailing blanks were cut.
  size_t text = child.wait_for_output("Type EXIT to return to door\r", left);
  EXPECT_NE(text, std::string::npos);
  ASSERT_EQ(child.next_report(), "resumed");
  EXPECT_FALSE(same_modes(child.modes(), child.initial_modes()));
  // Starting at text + 1 skips the copy written by suspend(), so a match must be a new drawing.
  EXPECT_NE(child.wait_for_output("Type EXIT", text + 1), std::string::npos);  // redrawn
  child.type("\x1b[21~q");
  EXPECT_EQ(child.next_report(), "X68");
  EXPECT_EQ(child.next_report(), "113");
  EXPECT_EQ(child.wait_exit(), 0);
}

TEST(OpenConsole, NoConsoleWhereItMustNotOrCannotDraw) {
  struct Case {
    const char* name;
    // Runs in the child, where descriptor 0 is the test terminal and changes to TERM do not reach
    // the other cases.
    std::function<std::vector<DeviceId>()> setup;  // returns the line's devices
    bool available;
    bool wanted = true;  // false: --no-console or DOOR_CONSOLE=none
  };
  using Devices = std::vector<DeviceId>;
  const Case cases[] = {
      {"the controlling terminal", [] { return Devices{}; }, true},
      {"line on a pipe",
       [] {
         int p[2];
         return Devices{device_of_fd(pipe(p) == 0 ? p[0] : -1)};
       },
       true},
      {"forced off", [] { return Devices{}; }, false, false},
      {"line is the terminal", [] { return Devices{device_of_fd(0)}; }, false},
      // A serial line the door opens by name that is the controlling
      // terminal (a BBS answering through getty): the same device under
      // another name is still the caller's line.
      {"serial line is the terminal", [] { return Devices{device_of_path(ttyname(0))}; }, false},
      {"serial line is /dev/tty", [] { return Devices{device_of_path("/dev/tty")}; }, false},
      {"line on another terminal",
       [] {
         // The master stays open on purpose: once it closed, the terminal named by ptsname() would
         // be gone before its device could be looked up.
         int m = posix_openpt(O_RDWR | O_NOCTTY);
         grantpt(m);
         unlockpt(m);
         return Devices{device_of_path(ptsname(m))};
       },
       true},
      {"no terminal type",
       [] {
         unsetenv("TERM");
         return Devices{};
       },
       false},
      {"terminal without cursor addressing",
       [] {
         // This type is known to terminfo but has no cup, so open() gives up after curses has
         // started; the mode comparison below then checks that the destructor undid it.
         setenv("TERM", "dumb", 1);
         return Devices{};
       },
       false},
      {"unknown terminal type",
       [] {
         setenv("TERM", "no-such-terminal", 1);
         return Devices{};
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyChild child([&c](int rep) {
      auto console = open_console(c.setup(), c.wanted);
      report(rep, console->available() ? "console" : "none");
      return 0;
    });
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.next_report(), c.available ? "console" : "none");
    EXPECT_EQ(child.wait_exit(), 0);
    EXPECT_TRUE(same_modes(child.modes(), child.initial_modes()));
  }
}

TEST(OpenConsole, NoControllingTerminal) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // a new session has no controlling terminal
    auto console = open_console();
    report(p[1], console->available() ? "console" : "none");
    // Skips the exit handlers and stdio buffers the fork copied from the test program.
    _exit(0);
  }
  ::close(p[1]);
  char buf[32] = {};
  // With the parent's own write end closed above, a child that dies silently gives end of file
  // here instead of an endless wait.
  ssize_t n = read(p[0], buf, sizeof buf - 1);
  ::close(p[0]);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "none\n");
}

}  // namespace
}  // namespace zarn
