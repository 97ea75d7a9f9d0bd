"""The sysop's ready files: the door entries in data/examples/, each run the
way its BBS package runs it: the command line the entry makes, the environment the package passes,
the drop file the package writes, and the line in the package's shape (a
pseudo-terminal as standard input and output, the caller's socket passed as
a descriptor, or a TCP port where the package waits for the door). Each
call goes from the title through a game to the closing lines.

ENiGMA½ starts every door on a pseudo-terminal of its own, with `env` as the
whole environment; in io: socket it serves the caller on a TCP port it fills
into `args` as {srvPort}. Synchronet runs a native program's command line
split on blanks (no shell unless "Use Shell" is set) in its start-up
directory; with "Intercept I/O" on a pseudo-terminal and a DOOR32.SYS of
comm type 0, otherwise with the telnet socket passed as the DOOR32.SYS
handle (comm type 2).

Then the sample drop files in a call by hand, and the score reset script."""
import codecs
import configparser
import fcntl
import json
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import termios
import time
import unittest

import harness
import steps
from caller import Caller, PtyEnd
from harness import WorkDir

EXAMPLES = os.path.join(harness.SOURCE_DIR, "data", "examples")
# Where the examples put the door and its working directory (the package's
# layout); the tests put the door under test and a scratch directory there.
INSTALLED_DOOR = "/usr/games/zarnkrow"
WORKING_DIR = "/var/games/zarnkrow"

# The names the Synchronet entries may use, with their values.
XTRN_SETTINGS = {"XTRN_MULTIUSER": 1 << 0, "XTRN_IO_INTS": 1 << 2, "XTRN_NATIVE": 1 << 14,
                 "XTRN_SH": 1 << 18, "XTRN_UTF8": 1 << 23}
XTRN_DROP_FILES = {"XTRN_DOOR32": "DOOR32.SYS"}

# The code page 437 glyphs a UTF-8 caller gets, back to their bytes.
GLYPH_BYTES = {bytes([b]).decode("cp437"): b for b in range(128, 256)}
GLYPH_BYTES.update({g: i + 1 for i, g in enumerate("\u263a\u263b\u2665\u2666\u2663\u2660")})


def load_hjson(path):
    """The examples keep to the JSON part of HJSON, with // comment lines."""
    with open(path) as f:
        text = "".join(line for line in f if not line.lstrip().startswith("//"))
    return json.loads(text)


def load_install_ini(path):
    """An install-xtrn.ini: the root keys, then the [prog:CODE] sections."""
    ini = configparser.ConfigParser(interpolation=None, comment_prefixes=(";",),
                                    inline_comment_prefixes=None)
    with open(path) as f:
        ini.read_string("[root]\n" + f.read())
    return ini


def xtrn_settings(text):
    bits = 0
    for name in text.split("|"):
        name = name.strip()
        if name not in XTRN_SETTINGS:
            raise AssertionError("unknown setting %r" % name)
        bits |= XTRN_SETTINGS[name]
    return bits


class Utf8Caller(Caller):
    """A caller on a UTF-8 terminal: what the door sent must be UTF-8 of
    code page 437 glyphs, and is read back as code page 437."""

    @property
    def shown(self):
        text = codecs.getincrementaldecoder("utf-8")().decode(super().shown, final=False)
        out = bytearray()
        for ch in text:
            if ord(ch) < 128:
                out.append(ord(ch))
            elif ch in GLYPH_BYTES:
                out.append(GLYPH_BYTES[ch])
            else:
                raise AssertionError("the door sent %r, no code page 437 glyph" % ch)
        return bytes(out)


def caller_for(end, utf8, telnet=False):
    return Utf8Caller(end, telnet) if utf8 else Caller(end, telnet)


class PackagePty:
    """The pseudo-terminal a BBS package starts its door on (80 x 25)."""

    def __init__(self, test):
        self.end = PtyEnd()
        test.addCleanup(self.end.close)
        fcntl.ioctl(self.end.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

    def drain(self):
        """Whatever the door wrote on the terminal so far."""
        out = b""
        os.set_blocking(self.end.fd, False)
        while True:
            try:
                data = os.read(self.end.fd, 65536)
            except (BlockingIOError, OSError):
                break
            if not data:
                break
            out += data
        return out


class Door:
    """The door started as a package starts it: exactly this environment."""

    def __init__(self, test, argv, env, cwd, terminal=None, pass_fds=()):
        self.test = test
        self.stderr_path = os.path.join(cwd, ".door-stderr")
        env = dict(env)
        # Only the sanitizers' own settings come from the test's environment.
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if key in os.environ:
                env[key] = os.environ[key]
        if terminal is not None:
            # Standard input, output and error on the terminal, which is also
            # the controlling terminal, as forkpty() makes it.
            stdio = terminal.end.slave
            self._err = None
            stderr = stdio

            def take_terminal():
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            preexec = take_terminal
        else:
            stdio = subprocess.DEVNULL
            self._err = open(self.stderr_path, "wb")
            stderr = self._err
            preexec = None
        self.proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=stdio, stdout=stdio,
                                     stderr=stderr, start_new_session=True, preexec_fn=preexec,
                                     pass_fds=pass_fds)
        test.addCleanup(self.finish)

    def wait(self, caller, timeout=harness.CALL_TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            caller.pump(0)
            try:
                status = self.proc.wait(timeout=0.1)
                caller.pump(0.05)
                return status
            except subprocess.TimeoutExpired:
                if time.monotonic() > deadline:
                    self.proc.kill()
                    raise AssertionError("the door did not end; the caller saw %r" %
                                         caller.text[-1500:])

    def stderr(self):
        if self._err is None:
            return b""
        with open(self.stderr_path, "rb") as f:
            return f.read()

    def finish(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self._err is not None:
            self._err.close()
            harness.check_sanitizers(self.stderr())


class ExampleCall(unittest.TestCase):
    """The checks every example's call shares."""

    def work_dir(self):
        work = WorkDir()
        self.addCleanup(work.cleanup)
        return work

    def drop_dir(self):
        """The package writes its drop files in a directory of its own."""
        path = tempfile.mkdtemp(prefix="zarn-drop-")
        self.addCleanup(shutil.rmtree, path, True)
        return path

    def whole_call(self, door, caller, work, name, utf8):
        steps.to_menu(caller, new_player=True)
        steps.start_game(caller)
        steps.to_score_question(caller)
        caller.send("N")
        caller.expect(steps.CLOSING)
        self.assertEqual(door.wait(caller), 0)
        self.assertEqual(work.records("ZARN.dat")[1][0], name)
        shown = caller.shown
        if utf8:
            # UTF-8 all through, and every clear homes the cursor.
            self.assertIn(b"\x1b[2J\x1b[H", shown)
            bytes(caller.raw).decode("utf-8")
            self.assertTrue(any(b >= 0x80 for b in caller.raw))
        else:
            with self.assertRaises(UnicodeDecodeError):
                bytes(caller.raw).decode("utf-8")  # code page 437 bytes as they are
        harness.check_sanitizers(bytes(caller.raw))

    def door_argv(self, argv):
        self.assertEqual(argv[0], INSTALLED_DOOR)
        return [harness.BINARY] + list(argv[1:])


class EnigmaEntries(ExampleCall):
    """enigma-stdio.hjson and enigma-socket.hjson."""

    def entries(self, name, io):
        entries = load_hjson(os.path.join(EXAMPLES, name))
        self.assertEqual(len(entries), 2)
        for key, entry in entries.items():
            cfg = entry["config"]
            self.assertEqual(entry["module"], "abracadabra")
            self.assertEqual(cfg["io"], io)
            self.assertEqual(cfg["cwd"], WORKING_DIR)
            self.assertEqual(cfg["dropFileType"], "DOOR32")
            utf8 = cfg["encoding"] == "utf8"
            # The door's character set is the one ENiGMA½ decodes it in.
            self.assertEqual(cfg["env"].get("DOOR_CHARSET", "cp437"), cfg["encoding"])
            yield key, cfg, utf8
        self.assertEqual(sorted(e["config"]["encoding"] for e in entries.values()),
                         ["cp437", "utf8"])

    def start(self, cfg, args, work, drop_path):
        """ENiGMA½'s drop file (DOOR32.SYS, comm type 2, handle -1), the
        argument variables filled, `env` as the environment plus the TERM
        its pseudo-terminal sets."""
        with open(drop_path, "wb") as f:
            f.write(harness.door32(-1, comm_type=2, name="Enigma Caller", ending="\r\n"))
        argv = self.door_argv([cfg["cmd"]] + args)
        env = dict(cfg["env"])
        env["TERM"] = "xterm-256color"
        terminal = PackagePty(self)
        door = Door(self, argv, env, work.path, terminal=terminal)
        return door, terminal

    def test_stdio_entries(self):
        for key, cfg, utf8 in self.entries("enigma-stdio.hjson", "stdio"):
            with self.subTest(key):
                work = self.work_dir()
                drop = os.path.join(self.drop_dir(), "DOOR32.SYS")
                args = [a.replace("{dropFilePath}", drop).replace("{node}", "1")
                        for a in cfg["args"]]
                door, terminal = self.start(cfg, args, work, drop)
                caller = caller_for(terminal.end, utf8)
                self.whole_call(door, caller, work, "Enigma Caller", utf8)

    def test_socket_entries(self):
        for key, cfg, utf8 in self.entries("enigma-socket.hjson", "socket"):
            with self.subTest(key):
                work = self.work_dir()
                server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                self.addCleanup(server.close)
                server.bind(("127.0.0.1", 0))
                server.listen(1)
                port = server.getsockname()[1]
                drop = os.path.join(self.drop_dir(), "DOOR32.SYS")
                args = [a.replace("{dropFilePath}", drop).replace("{srvPort}", str(port))
                        for a in cfg["args"]]
                self.assertFalse(any("{srvPort}" in v for v in cfg["env"].values()))
                door, terminal = self.start(cfg, args, work, drop)
                server.settimeout(harness.EXPECT_TIMEOUT)
                conn, _ = server.accept()
                self.addCleanup(conn.close)
                caller = caller_for(conn, utf8)
                self.whole_call(door, caller, work, "Enigma Caller", utf8)
                # The terminal ENiGMA½ started the door on got nothing: no
                # console drawn there, no message.
                self.assertEqual(terminal.drain(), b"")


class SynchronetEntries(ExampleCall):
    """synchronet-stdio.ini and synchronet-socket.ini."""

    def programs(self, name, intercept):
        ini = load_install_ini(os.path.join(EXAMPLES, name))
        progs = [s for s in ini.sections() if s.startswith("prog:")]
        self.assertEqual(len(progs), 2)
        for section in progs:
            prog = ini[section]
            self.assertLessEqual(len(section) - len("prog:"), 8)  # an internal code
            bits = xtrn_settings(prog["settings"])
            self.assertTrue(bits & XTRN_SETTINGS["XTRN_NATIVE"])
            self.assertEqual(bool(bits & XTRN_SETTINGS["XTRN_IO_INTS"]), intercept)
            self.assertEqual(prog["startup_dir"], WORKING_DIR)
            utf8 = prog["ars"] == "UTF8"
            self.assertIn(prog["ars"], ("UTF8", "!UTF8"))
            # Only a program that sends UTF-8 itself may pass it untranslated.
            self.assertEqual(bool(bits & XTRN_SETTINGS["XTRN_UTF8"]), utf8)
            yield section, prog, bits, utf8
        self.assertEqual(sorted(ini[s]["ars"] for s in progs), ["!UTF8", "UTF8"])

    def command(self, prog, bits, drop_path):
        """The command line as Synchronet runs it without a shell: %f the
        drop file's path, split on blanks."""
        self.assertFalse(bits & XTRN_SETTINGS["XTRN_SH"])
        return self.door_argv(prog["cmd"].replace("%f", drop_path).split())

    def env(self):
        env = harness.base_env({"SBBSCTRL": "/sbbs/ctrl/", "SBBSNODE": "/sbbs/node1/",
                                "SBBSNNUM": "1", "PCBNODE": "1", "TERM": "ansi-bbs"})
        return env

    def test_intercept_io_entries(self):
        for section, prog, bits, utf8 in self.programs("synchronet-stdio.ini", True):
            with self.subTest(section):
                self.assertEqual(XTRN_DROP_FILES[prog["type"]], "DOOR32.SYS")
                work = self.work_dir()
                drop = os.path.join(self.drop_dir(), "DOOR32.SYS")
                # Intercept I/O: comm type 0, no handle, LF line ends.
                with open(drop, "wb") as f:
                    f.write(harness.door32(-1, comm_type=0, name="Sync Caller"))
                terminal = PackagePty(self)
                door = Door(self, self.command(prog, bits, drop), self.env(), work.path,
                            terminal=terminal)
                caller = caller_for(terminal.end, utf8)
                self.whole_call(door, caller, work, "Sync Caller", utf8)

    def test_socket_entries(self):
        for section, prog, bits, utf8 in self.programs("synchronet-socket.ini", False):
            with self.subTest(section):
                self.assertEqual(XTRN_DROP_FILES[prog["type"]], "DOOR32.SYS")
                work = self.work_dir()
                mine, door_end = socket.socketpair()
                self.addCleanup(door_end.close)
                # The telnet socket's handle, inherited by the door.
                handle = os.dup(door_end.fileno())
                self.addCleanup(os.close, handle)
                drop = os.path.join(self.drop_dir(), "DOOR32.SYS")
                with open(drop, "wb") as f:
                    f.write(harness.door32(handle, comm_type=2, name="Sync Caller"))
                door = Door(self, self.command(prog, bits, drop), self.env(), work.path,
                            pass_fds=(handle,))
                # The BBS's copies of the socket stay open, as Synchronet's do.
                caller = caller_for(mine, utf8, telnet=True)
                self.whole_call(door, caller, work, "Sync Caller", utf8)
                self.assertEqual(door.stderr(), b"")


class SampleDropFiles(ExampleCall):
    """DOOR32.SYS and DOOR.SYS for a first call by hand, as the README says:
    `zarnkrow --line stdio SAMPLE` at the sysop's own terminal, in a scratch
    copy of the data files."""

    def test_a_call_by_hand_with_each_sample(self):
        for sample in ("DOOR32.SYS", "DOOR.SYS"):
            with self.subTest(sample):
                work = self.work_dir()
                terminal = PackagePty(self)
                argv = [harness.BINARY, "--line", "stdio", os.path.join(EXAMPLES, sample)]
                env = harness.base_env({"TERM": "xterm"})
                door = Door(self, argv, env, work.path, terminal=terminal)
                caller = Caller(terminal.end)
                self.whole_call(door, caller, work, "Test Caller", False)


class ResetScores(ExampleCall):
    """`zarnkrow reset-scores`, and scripts/reset-scores.sh installed beside
    the starter data, which only calls it: the scores start over with a
    backup, never while a call runs or saves."""

    RESET = os.path.join(harness.SOURCE_DIR, "scripts", "reset-scores.sh")
    STARTER = b'"","",""\r\n'

    def call_by_hand(self, work):
        terminal = PackagePty(self)
        argv = [harness.BINARY, "--line", "stdio", os.path.join(EXAMPLES, "DOOR.SYS")]
        door = Door(self, argv, harness.base_env({"TERM": "xterm"}), work.path,
                    terminal=terminal)
        return door, Caller(terminal.end)

    def reset(self, work):
        env = dict(os.environ, ZARNKROW=harness.BINARY)
        return subprocess.run(["sh", self.RESET, work.path], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)

    def reset_by_the_door(self, work, user=None):
        argv = [harness.BINARY, "reset-scores", work.path]
        if user is not None:
            argv = harness.run_as(user, argv)
        return subprocess.run(argv, env=harness.base_env(), cwd="/", stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)

    def backups(self, work):
        return sorted(n for n in os.listdir(work.path) if n.startswith("backup-"))

    def test_twice_in_one_second_each_run_keeps_its_backup(self):
        work = self.work_dir()
        work.write("ZARN.dat", b'"","",""\r\n"Ann Lee","01-01-2026"," 500"\r\n')
        first, second = self.reset_by_the_door(work), self.reset_by_the_door(work)
        for done in (first, second):
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            self.assertTrue(done.stdout.startswith(b"The scores start over; the old files are in "))
        backups = self.backups(work)
        self.assertEqual(len(backups), 2, backups)
        self.assertIn(b"Ann Lee", work.read(os.path.join(backups[0], "ZARN.dat")))
        self.assertFalse(work.exists("ZARN.lck"))

    def test_refused_while_a_call_saves_its_scores(self):
        work = self.work_dir()
        before = work.read("ZARN.dat")
        with open(work.file("ZARN.lck"), "w") as held:
            fcntl.flock(held, fcntl.LOCK_EX)  # as a call's record update holds it
            refused = self.reset_by_the_door(work)
        self.assertEqual(refused.returncode, 1)
        self.assertEqual(refused.stderr, b"zarnkrow: the scores were not reset: ZARN.lck is held: a call is"
                                         b" saving its scores; try again in a moment\n")
        self.assertEqual(work.read("ZARN.dat"), before)
        self.assertEqual(self.backups(work), [])

    def test_a_read_only_working_directory_is_left_as_it_is(self):
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to run as another user")
        work = self.work_dir()
        before = work.read("ZARN.dat")
        os.chmod(work.path, 0o555)
        self.addCleanup(os.chmod, work.path, 0o700)
        refused = self.reset_by_the_door(work, user=harness.NOBODY)
        self.assertEqual(refused.returncode, 3)
        self.assertRegex(refused.stderr.decode(), r"^zarnkrow: the scores were not reset: no backup: "
                                                  r".*/backup-\d{8}-\d{6}: Permission denied\n$")
        self.assertEqual(work.read("ZARN.dat"), before)
        self.assertEqual(self.backups(work), [])
        self.assertFalse(work.exists("ZARN.lck"))

    def test_not_a_working_directory(self):
        empty = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, empty)
        r = subprocess.run([harness.BINARY, "reset-scores", empty], env=harness.base_env(),
                           capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, ("zarnkrow: %s/ZARN.CFG: No such file or directory; is %s the door's"
                                    " working directory?\n" % (empty, empty)).encode())
        self.assertEqual(os.listdir(empty), [])
        r = subprocess.run([harness.BINARY, "reset-scores", empty, "again"], env=harness.base_env(),
                           capture_output=True, timeout=60)
        self.assertEqual((r.returncode, r.stderr),
                         (2, b'zarnkrow: reset-scores takes one directory at most, not "again"\n'
                             b"Usage: zarnkrow reset-scores [DIR]\n"))

    def test_scores_start_over_with_a_backup(self):
        work = self.work_dir()
        door, caller = self.call_by_hand(work)
        self.whole_call(door, caller, work, "Test Caller", False)
        work.write("champion.txt", b'"Old Champ","01-01-2026","$99,000"\r\n')
        os.rename(work.file("ZARN.dat"), work.file("players.dat"))
        os.symlink("players.dat", work.file("ZARN.dat"))  # a link stays a link
        before = {n: work.read(n) for n in ("ZARN.dat", "champion.txt", "ZARNSCOR.ANS")}
        done = self.reset(work)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(work.read("ZARN.dat"), self.STARTER)
        self.assertEqual(work.read("champion.txt"), self.STARTER)
        self.assertTrue(os.path.islink(work.file("ZARN.dat")))
        self.assertFalse(work.exists("ZARN.lck"))
        backups = [n for n in os.listdir(work.path) if n.startswith("backup-")]
        self.assertEqual(len(backups), 1)
        for name, data in before.items():
            self.assertEqual(work.read(os.path.join(backups[0], name)), data)
        # The next call finds an empty player file: a new player.
        door, caller = self.call_by_hand(work)
        caller.expect(steps.ENTER_PROMPT)
        caller.send("\r")
        caller.expect("Your name was not found in the data")
        caller.hang_up()
        self.assertEqual(door.wait(caller), 0)

    def test_refused_while_a_call_runs(self):
        work = self.work_dir()
        door, caller = self.call_by_hand(work)
        caller.expect(steps.ENTER_PROMPT)
        before = work.read("ZARN.dat")
        refused = self.reset(work)
        self.assertEqual(refused.returncode, 1)
        self.assertEqual(refused.stderr, b"zarnkrow: the scores were not reset: a call runs in %s"
                                         b" (node 1 Test Caller); try again when none does\n"
                                         % work.path.encode())
        self.assertEqual(work.read("ZARN.dat"), before)
        self.assertFalse([n for n in os.listdir(work.path) if n.startswith("backup-")])
        caller.hang_up()
        self.assertEqual(door.wait(caller), 0)


if __name__ == "__main__":
    unittest.main()
