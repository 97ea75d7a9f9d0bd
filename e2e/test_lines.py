"""The shapes of line real BBS packages hand the door: a pseudo-terminal in
its default line mode as standard input and output (and as the controlling
terminal), DOOR32.SYS with no usable handle, and a TCP port where the BBS
waits for the door to connect."""
import datetime
import fcntl
import os
import shutil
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

    def test_the_terminal_question_on_a_terminal_line(self):
        # The door asks once the terminal is in raw mode: the answers are
        # neither echoed to the caller nor held back by line mode.
        c = self.start("DOOR.SYS", harness.door_sys(name="Pty Caller", ending="\n"),
                       {"DOOR_LINE": "stdio", "DOOR_CHARSET": "auto"})
        c.wait_for(lambda c: b"\x1b[6n\x1b[2J\x1b[H" in c.raw, what="the question")
        c.send(b"\x1b[3;4R\x1b[24;80R")
        self.whole_call(c)
        self.assertEqual(self.door.wait(c), 0)
        self.check_line()
        self.assertNotIn(b"4R", bytes(c.raw))
        harness.assert_logged(self, self.work, "end of play", caller="Pty Caller", terminal="cp437 80x24")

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
        # One line in the form of the door's other lines there.
        self.assertEqual(door.stderr(), b"zarnkrow: /nowhere/DOOR.SYS: not found\n")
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
        self.assertIn(b": Connection refused\n", door.stderr())
        self.assertEqual(self.work.read("ZARN.dat"), before)
        # The door ends before the call starts: nothing is written, not even
        # a call log line (the line on standard error is the BBS's record).
        self.assertEqual(sorted(n for n in os.listdir(self.work.path) if n[0] != "." and n != "run"),
                         listing)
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


def run_door(work, args, env, stdin=subprocess.DEVNULL, timeout=harness.CALL_TIMEOUT, **kwargs):
    """One run of the door to its end, its line on `stdin`: (status, stderr)."""
    proc = subprocess.run([harness.BINARY] + list(args), cwd=work.path, env=harness.base_env(env),
                          stdin=stdin, stdout=stdin, stderr=subprocess.PIPE,
                          start_new_session=True, timeout=timeout, **kwargs)
    harness.check_sanitizers(proc.stderr)
    return proc.returncode, proc.stderr


class LinesThatCannotBe(unittest.TestCase):
    """A line's name that means nothing is a bad command line; a line that
    cannot be opened says why in the BBS's log; neither touches a file."""

    def setUp(self):
        self.work = WorkDir()
        self.addCleanup(self.work.cleanup)
        self.work.write("DOOR.SYS", harness.door_sys(name="Never Played"))
        self.listing = sorted(os.listdir(self.work.path))
        self.before = self.work.read("ZARN.dat")

    def assert_untouched(self):
        self.assertEqual(sorted(os.listdir(self.work.path)), self.listing)
        self.assertEqual(self.work.read("ZARN.dat"), self.before)

    def test_a_line_name_that_means_nothing_is_a_bad_command_line(self):
        cases = [
            (["--line=fd:abc", "DOOR.SYS"], {}, b"--line must be"),
            (["DOOR.SYS"], {"DOOR_LINE": "STDIO"}, b'DOOR_LINE must be'),
            (["DOOR.SYS"], {"DOOR_LINE": "stdio "}, b'not "stdio "'),
            (["DOOR.SYS"], {"DOOR_LINE": "tcp:localhost"}, b'not "tcp:localhost"'),
            (["DOOR.SYS"], {"DOOR_LINE": "tcp:[::1"}, b'not "tcp:[::1"'),
            (["-l", "ttyS0", "DOOR.SYS"], {}, b'not "ttyS0"'),
        ]
        for args, env, told in cases:
            with self.subTest(args=args, env=env):
                env = dict(env, DOOR_CONSOLE="none")
                status, err = run_door(self.work, args, env)
                self.assertEqual(status, 2)
                self.assertIn(told, err)
                self.assertIn(b"\nUsage: zarnkrow", err)
                self.assert_untouched()

    def test_a_line_that_cannot_be_opened_ends_with_one_line_and_status_1(self):
        cases = [
            ({"DOOR_LINE": "/dev/zarn-no-such-tty"}, b"zarnkrow: /dev/zarn-no-such-tty: No such file or directory\n"),
            ({"DOOR_LINE": "fd:9"}, b"zarnkrow: fd:9: not open\n"),
            ({"DOOR_LINE": "/dev/null"}, b"zarnkrow: /dev/null: not a terminal\n"),
        ]
        for env, told in cases:
            with self.subTest(env=env):
                status, err = run_door(self.work, ["DOOR.SYS"], dict(env, DOOR_CONSOLE="none"))
                self.assertEqual(status, 1)
                self.assertEqual(err, told)
                self.assert_untouched()

    def test_a_refused_connect_is_a_caller_gone_that_the_log_shows(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        port = listener.getsockname()[1]
        listener.close()  # nobody listens there now
        status, err = run_door(self.work, ["DOOR.SYS"],
                               {"DOOR_LINE": "tcp:127.0.0.1:%d" % port, "DOOR_CONSOLE": "none"})
        self.assertEqual(status, 0)
        self.assertEqual(err, b"zarnkrow: tcp:127.0.0.1:%d: Connection refused\n" % port)
        self.assert_untouched()

    def test_a_name_server_that_never_answers_ends_at_the_bound(self):
        # A name server on the loopback that takes the question and never
        # answers, given to the door alone through a private mount of
        # /etc/resolv.conf (the resolver would wait 30 seconds).
        if shutil.which("unshare") is None:
            self.skipTest("no unshare here")
        server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(server.close)
        try:
            server.bind(("127.0.0.2", 53))
        except OSError as e:
            self.skipTest("cannot serve names on 127.0.0.2: %s" % e)
        self.work.write(".resolv.conf", "nameserver 127.0.0.2\noptions timeout:30 attempts:1\n")
        self.listing = sorted(os.listdir(self.work.path))
        script = 'mount --bind "$1" /etc/resolv.conf && exec "$2" DOOR.SYS'
        proc = subprocess.run(["unshare", "-m", "sh", "-c", script, "sh", self.work.file(".resolv.conf"),
                               harness.BINARY], cwd=self.work.path,
                              env=harness.base_env({"DOOR_LINE": "tcp:slow.example.org:23",
                                                    "DOOR_CONSOLE": "none"}),
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              timeout=harness.CALL_TIMEOUT)
        if b"mount" in proc.stderr or b"unshare" in proc.stderr:
            self.skipTest("no private mounts here: %r" % proc.stderr)
        harness.check_sanitizers(proc.stderr)
        self.assertEqual(proc.returncode, 0)
        # The door's own bound, not the resolver's 30 seconds, ended the wait.
        self.assertEqual(proc.stderr, b"zarnkrow: tcp:slow.example.org:23: the name look-up timed out\n")
        self.assert_untouched()

    def test_a_serial_port_from_the_drop_file_is_named_in_the_log(self):
        # COM9 is /dev/ttyS8, which a test machine does not have.
        if os.path.exists("/dev/ttyS8"):
            self.skipTest("this machine has /dev/ttyS8")
        self.work.write("DOOR.SYS", harness.door_sys(name="Never Played", port="COM9:"))
        status, err = run_door(self.work, ["DOOR.SYS"], {"DOOR_CONSOLE": "none"})
        self.assertEqual(status, 1)
        self.assertEqual(err, b"zarnkrow: DOOR.SYS port COM9: using /dev/ttyS8; set DOOR_LINE=stdio where the BBS"
                              b" hands the caller over on standard input and output\n"
                              b"zarnkrow: /dev/ttyS8: No such file or directory\n")
        self.assert_untouched()


class DescriptorsTheBbsNeverPassed(unittest.TestCase):
    """A DOOR32.SYS handle or fd:N that the BBS never passed is a line that
    cannot be opened, never a descriptor the door opened for itself (the
    console's terminal, its monitor socket)."""

    def setUp(self):
        self.work = WorkDir()
        self.addCleanup(self.work.cleanup)
        self.before = self.work.read("ZARN.dat")

    def test_a_handle_not_passed_is_not_the_sysops_terminal(self):
        self.work.write("DOOR32.SYS", harness.door32(3, comm_type=2, name="Nobody Passed"))
        # The door starts at the sysop's terminal, which would be descriptor 3
        # once the console opened it.
        console = TerminalLine(self)
        fcntl.ioctl(console.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        screen = Caller(console.end)
        door = Door(self, self.work, ["DOOR32.SYS"], {}, stdin=console.slave, tty=True)
        self.assertEqual(door.wait(screen), 1)
        screen.pump(0.05)
        self.assertEqual(door.stderr(), b"zarnkrow: fd:3: not open\n")
        self.assertEqual(bytes(screen.raw), b"")  # nothing drawn, nothing of the call's
        self.assertEqual(self.work.read("ZARN.dat"), self.before)
        self.assertEqual(console.modes(), console.before)

    def test_without_a_console_neither_is_the_doors_own_descriptor(self):
        self.work.write("DOOR32.SYS", harness.door32(4, comm_type=2, name="Nobody Passed"))
        for env in ({"DOOR_CONSOLE": "none"}, {"DOOR_CONSOLE": "none", "DOOR_LINE": "fd:3"}):
            with self.subTest(env=env):
                status, err = run_door(self.work, ["DOOR32.SYS"], env)
                self.assertEqual(status, 1)
                want = "fd:3" if "DOOR_LINE" in env else "fd:4"
                self.assertEqual(err, b"zarnkrow: %s: not open\n" % want.encode())
                self.assertEqual(self.work.read("ZARN.dat"), self.before)
                self.assertFalse(os.path.exists(self.work.file("run/1")))


class Door32CommTypeZeroOnStandardIo(unittest.TestCase):
    """DOOR32.SYS comm type 0, handle -1, as a BBS writes it for a door it
    runs on standard input and output."""

    def setUp(self):
        self.work = WorkDir()
        self.addCleanup(self.work.cleanup)
        self.work.write("DOOR32.SYS", harness.door32(-1, comm_type=0, name="Stdio Caller"))

    def test_without_a_console_the_caller_is_on_standard_io(self):
        mine, door_end = socket.socketpair()
        self.addCleanup(mine.close)
        door = Door(self, self.work, ["DOOR32.SYS"], {}, stdin=door_end)
        door_end.close()
        c = Caller(mine)
        steps.to_menu(c, new_player=True)
        c.send("4")
        self.assertEqual(door.wait(c), 0)
        self.assertEqual(self.work.records("ZARN.dat")[1][0], "Stdio Caller")

    def test_standard_io_on_dev_null_is_no_line(self):
        # Port 0 and no console either: nobody could answer, and it says so.
        status, err = run_door(self.work, ["DOOR32.SYS"], {})
        self.assertEqual(status, 1)
        self.assertIn(b"no line to the caller and no console", err)


class Utf8CallerWithACodePage437DropFile(unittest.TestCase):
    """DOOR_CHARSET=utf8 on a BBS that writes its drop files in code page 437:
    the caller finds his own row and his money."""

    def test_the_name_is_kept_and_the_row_found(self):
        work = WorkDir()
        self.addCleanup(work.cleanup)
        name = "Jos\u00e9 Tester"  # written in code page 437: "Jos\\x82 Tester"
        today = datetime.date.today()
        first = "%02d-01-%04d" % (today.month, today.year)  # this month's, so the row counts
        work.write("ZARN.dat", harness.player_file(("Ann Winner", first, " 2500"), [(name, first, " 1000")]))
        work.write("DOOR.SYS", harness.door_sys(name=name))
        self.assertIn(b"Jos\x82 Tester", work.read("DOOR.SYS"))
        call = harness.Call(self, work, ["DOOR.SYS"], env={"DOOR_CHARSET": "utf8"})
        c = call.caller
        c.expect(steps.ENTER_PROMPT)
        c.send("\r")
        c.expect("YOUR GAME STATISTICS")  # not the new player's screen
        self.assertNotIn(b"not found in the data", bytes(c.raw))
        c.expect(steps.ENTER_PROMPT)
        c.send("\r")
        c.expect(steps.MENU_PROMPT)
        c.send("4")
        self.assertEqual(call.wait(), 0)
        names = [row[0] for row in work.records("ZARN.dat")[1:]]
        self.assertEqual(names, [name])


if __name__ == "__main__":
    unittest.main()
