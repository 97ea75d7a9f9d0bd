"""The shapes of line real BBS packages hand the door: a pseudo-terminal in
its default line mode as standard input and output (and as the controlling
terminal), DOOR32.SYS with no usable handle, and a TCP port where the BBS
waits for the door to connect."""
import fcntl
import os
import signal
import socket
import struct
import subprocess
import termios
import time
import unittest

import harness
import steps
from caller import Caller, PtyEnd
from harness import WorkDir


class Door:
    """One run of the door with its line where `stdin` says, no DOOR_CONSOLE
    set: the door alone decides whether it has a console."""

    def __init__(self, test, work, args, env, stdin=subprocess.DEVNULL, tty=False):
        self.test = test
        self.work = work
        self.stderr_path = work.file(".door-stderr")
        self._err = open(self.stderr_path, "wb")
        env = harness.base_env(env)
        env.setdefault("TERM", "xterm")  # a console could be drawn there

        def take_terminal():
            # As a BBS that runs its doors on a pseudo-terminal does: the
            # terminal is also the door's controlling terminal.
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen([harness.BINARY] + list(args), cwd=work.path, env=env,
                                     stdin=stdin, stdout=stdin, stderr=self._err,
                                     start_new_session=True,
                                     preexec_fn=take_terminal if tty else None)
        test.addCleanup(self.finish)

    def alive(self):
        return self.proc.poll() is None

    def wait(self, caller=None, timeout=harness.CALL_TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            if caller is not None:
                caller.pump(0)
            try:
                return self.proc.wait(timeout=0.1)
            except subprocess.TimeoutExpired:
                if time.monotonic() > deadline:
                    self.proc.kill()
                    raise AssertionError("the door did not end")

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read()

    def finish(self):
        if self.alive():
            self.proc.kill()
            self.proc.wait()
        self._err.close()
        harness.check_sanitizers(self.stderr())


class TerminalLine:
    """A pseudo-terminal in the kernel's default modes (icanon echo icrnl
    onlcr isig): the door gets the slave, the caller types on the master."""

    def __init__(self, test):
        self.end = PtyEnd()
        self.slave = self.end.slave
        test.addCleanup(self.end.close)
        self.before = termios.tcgetattr(self.slave)
        assert self.before[3] & termios.ECHO and self.before[3] & termios.ICANON

    def modes(self):
        return termios.tcgetattr(self.slave)


class TerminalHandedOver(unittest.TestCase):
    """The door entry "stdio" on a BBS that runs its doors on a terminal."""

    def setUp(self):
        self.work = WorkDir()
        self.addCleanup(self.work.cleanup)

    def start(self, drop_name, drop, env):
        self.work.write(drop_name, drop)
        self.line = TerminalLine(self)
        self.door = Door(self, self.work, [drop_name], env, stdin=self.line.slave, tty=True)
        self.caller = Caller(self.line.end)
        return self.caller

    def check_line(self):
        raw = bytes(self.caller.raw)
        # No echo of a key the door ignores, no CR CR LF from output
        # translation, and no console drawn on the caller's own terminal.
        self.assertNotIn(b"zq", raw)
        self.assertNotIn(b"\r\r\n", raw)
        self.assertIn(b"\r\n", raw)
        self.assertNotIn(b"\x1b[?1049h", raw)
        self.assertEqual(self.line.modes(), self.line.before)

    def to_menu(self, c):
        """The title with keys it ignores, then a new player to the menu."""
        c.expect(steps.ENTER_PROMPT)
        c.send("zq")  # ignored at this prompt: it must not come back
        c.send("\r")
        c.expect("Your name was not found in the data")
        c.expect(steps.ENTER_PROMPT)
        c.send("\r")
        c.expect("YOUR GAME STATISTICS")
        c.expect(steps.ENTER_PROMPT)
        c.send("\r")
        c.expect(steps.MENU_PROMPT)

    def whole_call(self, c):
        self.to_menu(c)
        steps.start_game(c)
        steps.to_score_question(c)
        c.send("N")
        c.expect(steps.CLOSING)

    def test_whole_calls_with_enter_sent_as_cr(self):
        shapes = [
            ("DOOR_LINE=stdio and DOOR.SYS", "DOOR.SYS",
             harness.door_sys(name="Pty Caller", ending="\n"), {"DOOR_LINE": "stdio"}),
            ("DOOR32.SYS comm type 2, handle -1", "DOOR32.SYS",
             harness.door32(-1, comm_type=2, name="Pty Caller"), {}),
        ]
        for why, name, drop, env in shapes:
            with self.subTest(why):
                self.work = WorkDir()
                self.addCleanup(self.work.cleanup)
                c = self.start(name, drop, env)
                self.whole_call(c)
                self.assertEqual(self.door.wait(c), 0)
                self.check_line()
                self.assertEqual(self.work.records("ZARN.dat")[1][0], "Pty Caller")
                self.assertEqual(self.door.stderr(), b"")

    def test_hang_up_signals_give_the_terminal_back(self):
        for sig in (signal.SIGHUP, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                self.work = WorkDir()
                self.addCleanup(self.work.cleanup)
                drop = harness.door32(-1, comm_type=2, name="Hup Caller")
                c = self.start("DOOR32.SYS", drop, {})
                c.expect(steps.ENTER_PROMPT)
                c.send("zq\r")
                c.expect("Your name was not found in the data")
                self.door.proc.send_signal(sig)
                self.assertEqual(self.door.wait(c, timeout=10), 0)
                self.check_line()
                self.assertEqual(self.work.records("ZARN.dat")[1][0], "Hup Caller")

    def test_error_trap_gives_the_terminal_back(self):
        self.work.remove("ZARN.txt")  # the instructions: a run-time error
        c = self.start("DOOR.SYS", harness.door_sys(name="Err Caller"), {"DOOR_LINE": "stdio"})
        self.to_menu(c)
        c.send("3")
        c.expect("Program failure in ZARN KROW!")
        self.assertIn(self.door.wait(c), (0, 3))
        self.assertTrue(self.work.exists("ZARN.Err"))
        self.check_line()


class LineIsTheControllingTerminal(unittest.TestCase):
    """The console is never the caller's line: a serial line that is also
    the controlling terminal (a BBS answering through getty), and the
    start-up error line when /dev/tty is the caller's line."""

    def setUp(self):
        self.work = WorkDir()
        self.addCleanup(self.work.cleanup)
        self.line = TerminalLine(self)
        self.caller = Caller(self.line.end)

    def test_serial_line_that_is_the_controlling_terminal_gets_no_console(self):
        self.work.write("DOOR.SYS", harness.door_sys(name="Getty Caller"))
        # The door opens the device by a name of its own; its standard input
        # is the same terminal, which makes it the controlling terminal.
        env = {"DOOR_LINE": self.line.end.path}
        door = Door(self, self.work, ["DOOR.SYS"], env, stdin=self.line.slave, tty=True)
        c = self.caller
        steps.to_menu(c, new_player=True)
        c.send("4")
        self.assertEqual(door.wait(c), 0)
        raw = bytes(c.raw)
        self.assertNotIn(b"\x1b[?1049", raw)  # the console's alternate screen
        self.assertEqual(c.text.count(b"Your name was not found in the data"), 1)
        self.assertEqual(self.line.modes(), self.line.before)

    def test_start_up_error_goes_to_standard_error_not_the_caller(self):
        env = {"DOOR_LINE": "stdio"}
        door = Door(self, self.work, ["/nowhere/DOOR.SYS"], env, stdin=self.line.slave, tty=True)
        self.assertEqual(door.wait(self.caller), 1)
        self.caller.pump(0.05)
        self.assertIn(b"ERROR: /nowhere/DOOR.SYS not found.",
                      door.stderr())
        self.assertNotIn(b"ERROR", bytes(self.caller.raw))


class NoLineAtAll(unittest.TestCase):
    """Port 0 and no DOOR_LINE, the sysop's terminal as the console: the
    BBS's hang-up signal still ends the call at once."""

    def test_hang_up_signal_without_a_line(self):
        work = WorkDir()
        self.addCleanup(work.cleanup)
        work.write("DOOR.SYS", harness.door_sys(port="COM0:"))
        console = TerminalLine(self)
        fcntl.ioctl(console.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        screen = Caller(console.end)  # what the console draws, read so it never blocks
        # The terminal is the controlling terminal only, not the line.
        door = Door(self, work, ["DOOR.SYS"], {}, stdin=console.slave, tty=True)
        screen.wait_for(lambda c: b"ENTER" in bytes(c.raw), what="the title on the console")
        door.proc.send_signal(signal.SIGHUP)
        self.assertEqual(door.wait(screen, timeout=10), 0)
        self.assertEqual(console.modes(), console.before)


class TcpDoorServer(unittest.TestCase):
    """DOOR_LINE=tcp:HOST:PORT: the BBS listens, the door connects."""

    def setUp(self):
        self.work = WorkDir()
        self.addCleanup(self.work.cleanup)
        self.work.write("DOOR.SYS", harness.door_sys(name="Tcp Caller"))
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.addCleanup(self.listener.close)
        self.listener.bind(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]

    def start(self):
        env = {"DOOR_LINE": "tcp:127.0.0.1:%d" % self.port, "DOOR_CONSOLE": "none"}
        return Door(self, self.work, ["DOOR.SYS"], env)

    def accept(self):
        self.listener.settimeout(20)
        conn, _ = self.listener.accept()
        self.addCleanup(conn.close)
        return Caller(conn)

    def test_a_whole_call_over_the_connection(self):
        self.listener.listen(1)
        door = self.start()
        c = self.accept()
        steps.to_menu(c, new_player=True)
        steps.start_game(c)
        steps.to_score_question(c)
        c.send("N")
        c.expect(steps.CLOSING)
        self.assertEqual(door.wait(c), 0)
        self.assertNotIn(b"\xff\xfb", bytes(c.raw))  # no telnet negotiation of its own
        self.assertEqual(self.work.records("ZARN.dat")[1][0], "Tcp Caller")

    def test_a_closed_port_is_a_lost_carrier(self):
        self.listener.close()  # nobody listens on the port now
        before = self.work.read("ZARN.dat")
        listing = sorted(os.listdir(self.work.path))
        door = self.start()
        self.assertEqual(door.wait(timeout=20), 0)
        self.assertEqual(self.work.read("ZARN.dat"), before)
        # Only the sysop monitor's run directory (empty again) and the call
        # log's line are new.
        self.assertEqual(sorted(n for n in os.listdir(self.work.path) if n[0] != "." and n != "run"),
                         sorted(listing + ["zarnkrow.log"]))
        self.assertEqual(self.work.call_log()[0][2:5], ["carrier lost", "0 min", "- -> -"])
        self.assertFalse(self.work.exists("ZARN.Err"))

    def test_a_server_that_never_speaks_is_waited_for(self):
        self.listener.listen(1)
        door = self.start()
        c = self.accept()
        c.expect(steps.ENTER_PROMPT)
        # The caller has said nothing: the door waits at its prompt.
        c.pump(1.0)
        self.assertTrue(door.alive())
        c.hang_up()
        self.assertEqual(door.wait(timeout=20), 0)


if __name__ == "__main__":
    unittest.main()
