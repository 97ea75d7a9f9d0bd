"""A caller on a UTF-8 terminal (DOOR_CHARSET=utf8): the door's bytes are
rendered by a real terminal emulator (a tmux pane running utf8_terminal.py,
as a telnet client in a modern terminal), the caller plays with the arrow
keys, and a UTF-8 name from the drop file is stored in code page 437 and
comes back to the caller as it was written."""
import os
import socket
import sys
import time
import unittest

import cards
import harness
import steps
from caller import EXPECT_TIMEOUT
from harness import Call, WorkDir
from tmux_console import Tmux

NAME = "Jos\u00e9 M\u00fcller"
# Where the marker "V" of each column stands on the table.
MARKER_ROW = 3


def marker_col(column):
    return 46 + 8 * (column - 1)


def door_sys_utf8(name):
    """A DOOR.SYS as a BBS that writes UTF-8 writes it."""
    return harness.door_sys(name="NAME-HERE").replace(b"NAME-HERE", name.encode("utf-8"))


class PaneScreen:
    """The pane's rows with the reading calls of caller.AnsiScreen."""

    def __init__(self, rows):
        self.rows = rows

    def line(self, row, col=1, width=80):
        return self.rows[row - 1][col - 1:col - 1 + width]


class Utf8Terminal:
    """The caller's terminal: a tmux pane showing everything the door sends,
    whose keys go to the door; it answers a cursor position request itself,
    as a real terminal does. It takes the caller's end of a running call, or
    (`sock`) the end of one about to start."""

    def __init__(self, test, call=None, height=25, sock=None):
        self.tmux = Tmux(test, height=height)
        ctrl = self.tmux.dir
        self.ctrl = ctrl
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(os.path.join(ctrl, "hand.sock"))
        listener.listen(1)
        program = os.path.join(harness.HERE, "utf8_terminal.py")
        self.tmux.start("%s %s %s" % (sys.executable, program, ctrl))
        listener.settimeout(EXPECT_TIMEOUT)
        try:
            conn, _ = listener.accept()
        finally:
            listener.close()
        # The terminal reads the line from now on; the test keeps its copy
        # of the caller's end only to close it at the end.
        line = call.caller.sock if sock is None else sock
        socket.send_fds(conn, [b"x"], [line.fileno()])
        conn.close()
        if call is not None:
            call.caller = None
        test.addCleanup(line.close)

    def rows(self):
        return self.tmux.rows()

    def wait_for(self, what, row=None):
        return self.tmux.wait_for(what, row=row)

    def wait_until(self, check, what):
        rows = self.rows()
        deadline = time.monotonic() + EXPECT_TIMEOUT
        while not check(rows):
            if time.monotonic() > deadline:
                raise AssertionError("the terminal never showed %s; it shows:\n%s" %
                                     (what, "\n".join(rows)))
            time.sleep(0.05)
            rows = self.rows()
        return rows

    def marker_at(self, column):
        return self.wait_until(lambda rows: rows[MARKER_ROW - 1][marker_col(column) - 1] == "V",
                               "the marker over column %d" % column)

    def keys(self, *names):
        self.tmux.keys(*names)

    def type(self, text):
        self.tmux.type(text)

    def send_hex(self, *codes):
        self.tmux.run("send-keys", "-t", "zarn", "-H", *codes)

    def received(self):
        with open(os.path.join(self.ctrl, "received"), "rb") as f:
            return f.read()


def leave_the_table(term):
    """From the card table back to the BBS: the game ended, no second game,
    the scores not shown."""
    term.type("D")
    term.wait_for(steps.PLAY_AGAIN)
    term.type("N")
    term.wait_for(steps.SCORE_QUESTION)
    term.type("N")


def row_of(rows, text):
    for i, row in enumerate(rows):
        if text in row:
            return i + 1
    return None


class Utf8Caller(unittest.TestCase):
    def setUp(self):
        self.work = WorkDir()
        self.addCleanup(self.work.cleanup)
        self.work.write("DOOR.SYS", door_sys_utf8(NAME))

    def call(self):
        call = Call(self, self.work, ["DOOR.SYS"], line="fd", env={"DOOR_CHARSET": "utf8"})
        return call, Utf8Terminal(self, call)

    def test_a_utf8_caller_plays_with_the_arrow_keys(self):
        call, term = self.call()
        # The title: the card's box and the shaded frame.
        rows = term.wait_for(steps.ENTER_PROMPT)
        self.assertIsNotNone(row_of(rows, "\u250c" + "\u2500" * 13 + "\u2510"), "\n".join(rows))
        self.assertIsNotNone(row_of(rows, "\u2593" * 52), "\n".join(rows))
        self.assertIsNotNone(row_of(rows, "\u2665"), "\n".join(rows))
        term.keys("Enter")
        term.wait_for("Your name was not found in the data")
        term.keys("Enter")
        # Every screen starts at the top: the clear homes the cursor.
        rows = term.wait_for("*** YOUR GAME STATISTICS ***")
        self.assertLessEqual(row_of(rows, "*** YOUR GAME STATISTICS ***"), 4, "\n".join(rows))
        self.assertIsNotNone(row_of(rows, NAME), "\n".join(rows))
        term.keys("Enter")
        rows = term.wait_for(steps.MENU_PROMPT)
        self.assertIsNotNone(row_of(rows, "\u2554" + "\u2550" * 27 + "\u2557"), "\n".join(rows))
        self.assertIsNotNone(row_of(rows, "1.  Play Zarn Krow"), "\n".join(rows))

        term.type("1")
        term.wait_for(steps.LEGEND_LAST)
        term.marker_at(1)
        term.keys("Right")                   # ESC [ C
        term.marker_at(2)
        term.send_hex("1b", "4f", "43")      # ESC O C, the application form
        term.marker_at(3)
        term.keys("Left")                    # ESC [ D
        term.marker_at(2)
        term.keys("Left", "Left")
        term.marker_at(4)                    # wraps round as 4 does
        for left in range(44, -1, -4):
            term.keys("Enter")
            term.wait_until(lambda rows, n=left: cards.cards_left(PaneScreen(rows)) == n,
                            "%d cards left" % left)
        rows = self.table = term.rows()
        columns = cards.read_columns(PaneScreen(rows))
        self.assertEqual([len(c) for c in columns], [13] * 4, "\n".join(rows))
        for suit in ("\u2665", "\u2666", "\u2660"):
            self.assertIn(suit, "\n".join(rows[3:17]))
        if os.environ.get("ZARN_E2E_SHOW_TABLE"):
            print("\n".join(r.rstrip() for r in rows), file=sys.stderr)

        leave_the_table(term)
        self.assertEqual(call.wait(), 0)
        sent = term.received()
        self.assertEqual(sent.count(b"\x1b[2J"), sent.count(b"\x1b[2J\x1b[H"))
        sent.decode("utf-8")  # whole UTF-8 throughout
        self.assertIn(b'"Jos\x82 M\x81ller"', self.work.read("ZARN.dat"))

        # The stored name is found at the next call and shown as it was.
        call, term = self.call()
        term.wait_for(steps.ENTER_PROMPT)
        term.keys("Enter")
        rows = term.wait_for("*** YOUR GAME STATISTICS ***")
        self.assertIsNotNone(row_of(rows, NAME), "\n".join(rows))
        self.assertIsNone(row_of(rows, "not found"), "\n".join(rows))
        term.keys("Enter")
        term.wait_for(steps.MENU_PROMPT)
        term.type("4")
        self.assertEqual(call.wait(), 0)
        self.assertEqual(self.work.read("ZARN.dat").count(b"Jos\x82 M\x81ller"), 1)

    def test_a_bad_character_set_is_a_bad_command_line(self):
        call = Call(self, self.work, ["DOOR.SYS"], line="fd", env={"DOOR_CHARSET": "latin1"})
        self.assertEqual(call.wait(), 2)
        self.assertIn(b"DOOR_CHARSET", call.stderr())
        self.assertFalse(self.work.exists("ZARN.Err"))


class AskedTerminal(unittest.TestCase):
    """DOOR_CHARSET=auto: the door asks the caller's terminal, a real one
    (the tmux pane) answers, and the call goes on in what it found."""

    def setUp(self):
        self.work = WorkDir()
        self.addCleanup(self.work.cleanup)
        self.work.write("DOOR.SYS", door_sys_utf8(NAME))

    def test_a_utf8_terminal_of_24_rows_is_found_and_keeps_the_top_bar(self):
        # The terminal is up before the door starts, so its answer is never late.
        terms = []
        call = Call(self, self.work, ["DOOR.SYS"], line="fd", env={"DOOR_CHARSET": "auto"},
                    caller_first=lambda sock: terms.append(Utf8Terminal(self, height=24, sock=sock)))
        call.caller = None  # the terminal reads the line
        term = terms[0]
        rows = term.wait_for(steps.ENTER_PROMPT)
        self.assertIsNotNone(row_of(rows, "\u2665"), "\n".join(rows))
        term.keys("Enter")
        term.wait_for("Your name was not found in the data")
        term.keys("Enter")
        rows = term.wait_for("*** YOUR GAME STATISTICS ***")
        self.assertIsNotNone(row_of(rows, NAME), "\n".join(rows))
        term.keys("Enter")
        term.wait_for(steps.MENU_PROMPT)
        term.type("1")
        term.wait_for(steps.LEGEND_LAST)
        # The card table's last line end did not scroll the 24 rows: the top
        # bar stands on row 3 with the title and the marker, as on 25 rows,
        # and nothing went up to row 2.
        rows = term.marker_at(1)
        self.assertEqual(row_of(rows, "ZARN KROW!"), MARKER_ROW, "\n".join(rows))
        self.assertEqual(rows[MARKER_ROW - 2].strip(), "", "\n".join(rows))
        leave_the_table(term)
        self.assertEqual(call.wait(), 0)
        sent = term.received()
        self.assertTrue(sent.startswith(b"\r\xef\xbb\xbf\x1b[6n"), sent[:40])
        sent.decode("utf-8")
        harness.assert_logged(self, self.work, "end of play", caller=NAME, terminal="utf8 80x24")


if __name__ == "__main__":
    unittest.main()
