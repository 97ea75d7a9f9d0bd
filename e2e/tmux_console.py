"""The console of the end-to-end tests: a private tmux server whose one pane
is the door's terminal. The test types with send-keys and reads the cells
back with capture-pane; pipe-pane keeps everything the terminal was sent."""
import os
import re
import shutil
import subprocess
import tempfile
import time

from caller import EXPECT_TIMEOUT


class Tmux:
    """A private tmux server whose one pane is the door's terminal."""

    def __init__(self, test, alternate_screen=False, height=25):
        self.height = height
        self.dir = tempfile.mkdtemp(prefix="zarn-tmux-")
        self.sock = os.path.join(self.dir, "sock")
        self.conf = os.path.join(self.dir, "conf")
        with open(self.conf, "w") as f:
            f.write("set -g default-terminal screen\n")
            f.write("set -g status off\n")
            f.write("set -g escape-time 0\n")
            # Without the alternate screen the door's last screen stays in
            # the pane after the door has gone, so its end can be read.
            f.write("setw -g alternate-screen %s\n" % ("on" if alternate_screen else "off"))
        test.addCleanup(self.close)

    def run(self, *args, check=True):
        cmd = ["tmux", "-S", self.sock, "-f", self.conf] + list(args)
        r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           env=dict(os.environ, LC_ALL="C.UTF-8"), timeout=15)
        if check and r.returncode != 0:
            raise AssertionError("tmux %s failed: %s" % (" ".join(args), r.stdout.decode()))
        return r.stdout.decode("utf-8", errors="replace")

    def start(self, command):
        self.run("new-session", "-d", "-s", "zarn", "-x", "80", "-y", str(self.height), command)
        self.log = os.path.join(self.dir, "pane.log")
        self.run("pipe-pane", "-t", "zarn", "-o", "cat >> '%s'" % self.log)

    def go(self):
        """Lets the pane program start the door (the log is running)."""
        with open(os.path.join(self.dir, "go"), "w"):
            pass

    def log_text(self):
        """Every text the terminal was sent, escape sequences taken out: the
        console's passing messages, which a later screen may cover."""
        try:
            with open(self.log, "rb") as f:
                data = f.read()
        except OSError:
            return ""
        data = re.sub(rb"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b[()][0-9A-Za-z]|\x1b[=>78]", b"", data)
        data = re.sub(rb"[\x00-\x09\x0b-\x1f]", b"", data)
        return data.decode("utf-8", errors="replace")

    def logged(self, text, timeout=EXPECT_TIMEOUT):
        """True when the terminal was sent `text` at some time, waiting up to
        `timeout` for it: tmux writes its log behind the screen, so the last
        texts of a door that has just ended may still be on their way. Blanks
        are left out of the comparison: curses may step over a blank that the
        screen already shows instead of sending it."""
        squeeze = lambda t: re.sub(r"\s+", "", t)
        deadline = time.monotonic() + timeout
        while True:
            if squeeze(text) in squeeze(self.log_text()):
                return True
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.05)

    def wait_file(self, name, timeout=EXPECT_TIMEOUT, pump=None):
        path = os.path.join(self.dir, name)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.path.exists(path):
                with open(path) as f:
                    text = f.read()
                if text.endswith("\n"):
                    return text.strip()
            if pump is not None:
                pump.pump(0.05)
            else:
                time.sleep(0.05)
        return None

    def screen_text(self):
        return self.run("capture-pane", "-p", "-t", "zarn")

    def rows(self):
        """The pane's rows as text (code page 437 glyphs as Unicode)."""
        lines = self.screen_text().split("\n")
        lines += [""] * (self.height - len(lines))
        return [line.ljust(80) for line in lines[:self.height]]

    def coloured(self):
        """The pane's cells with their colours: rows of (char, fg, bg, bold)."""
        return parse_capture(self.run("capture-pane", "-p", "-e", "-t", "zarn"))

    def wait_for(self, what, timeout=None, row=None):
        """Waits until the pane shows `what` (on `row`, 1-based, if given)."""
        deadline = time.monotonic() + (EXPECT_TIMEOUT if timeout is None else timeout)
        while True:
            rows = self.rows()
            hay = rows[row - 1] if row else "\n".join(rows)
            if what in hay:
                return rows
            if time.monotonic() > deadline:
                raise AssertionError("the console never showed %r; it shows:\n%s" %
                                     (what, "\n".join(rows)))
            time.sleep(0.05)

    def keys(self, *names):
        """Presses keys by tmux's names (F10, Enter, Escape)."""
        self.run("send-keys", "-t", "zarn", *names)

    def type(self, text):
        self.run("send-keys", "-t", "zarn", "-l", text)

    def alt(self, ch):
        """An Alt key as a terminal sends it: ESC and the key together."""
        self.run("send-keys", "-t", "zarn", "-H", "1b", "%02x" % ord(ch))

    def display(self, fmt):
        return self.run("display", "-p", "-t", "zarn", fmt).strip()

    def close(self):
        if os.path.exists(self.sock):
            self.run("kill-server", check=False)
        shutil.rmtree(self.dir, ignore_errors=True)


def parse_capture(text):
    rows = [[]]
    fg, bg, bold = -1, -1, False
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\n":
            rows.append([])
            i += 1
            continue
        if c == "\x1b":
            m = re.match(r"\x1b\[([0-9;]*)m", text[i:])
            if m:
                params = [int(p) if p else 0 for p in m.group(1).split(";")] or [0]
                j = 0
                while j < len(params):
                    n = params[j]
                    if n == 0:
                        fg, bg, bold = -1, -1, False
                    elif n == 1:
                        bold = True
                    elif n == 22:
                        bold = False
                    elif 30 <= n <= 37:
                        fg = n - 30
                    elif n == 39:
                        fg = -1
                    elif 40 <= n <= 47:
                        bg = n - 40
                    elif n == 49:
                        bg = -1
                    elif 90 <= n <= 97:
                        fg = n - 90 + 8
                    elif 100 <= n <= 107:
                        bg = n - 100 + 8
                    elif n in (38, 48) and j + 2 < len(params) and params[j + 1] == 5:
                        if n == 38:
                            fg = params[j + 2]
                        else:
                            bg = params[j + 2]
                        j += 2
                    j += 1
                i += m.end()
                continue
            m = re.match(r"\x1b[^a-zA-Z]*[a-zA-Z]", text[i:])
            i += m.end() if m else 1
            continue
        rows[-1].append((c, fg, bg, bold))
        i += 1
    return rows
