"""The sysop's ready files: the door entries in data/examples/, each run the
way its BBS package runs it: the command line the entry makes, the environment the package passes,
the drop file the package writes, the line in the package's shape (a
pseudo-terminal as standard input and output, a socket passed as a
descriptor, or a TCP port where the package waits for the door), and what
the package does to the door's bytes on their way to the caller. Each entry
serves every caller: a terminal of each kind (code page 437, UTF-8, one that
never answers the door's question) goes from the title through a game to the
closing lines.

ENiGMA½ starts every door on a pseudo-terminal of its own (line mode, echo
on), with `env` as the whole environment; in io: socket it serves the caller
on a TCP port it fills into `args` as {srvPort}. It decodes the door's
output as the entry's `encoding` and encodes it again for the caller's
terminal (UTF-8 for the terminal types it lists as such, code page 437 for
the others, "?" for a character code page 437 has not), and passes the
caller's bytes to the door as they come. Synchronet runs a native program's
command line split on blanks (no shell unless "Use Shell" is set) in its
start-up directory; with "I/O Method: Standard" on a pseudo-terminal (raw
when "Translate Character Set" is No) and a DOOR32.SYS of comm type 0,
otherwise on one end of a loopback connection of its own (%H, also the
DOOR32.SYS handle, comm type 2), whose bytes it relays with the telnet work
done itself; with "Translate Character Set" No it passes the door's bytes
untouched.

Then the README's ENiGMA½ and Synchronet sections and its hand-run
examples, the sample drop files in a call by hand, and the score reset
script."""
import codecs
import configparser
import fcntl
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import tempfile
import termios
import time
import tty
import unittest

import harness
import steps
from caller import Caller, PtyEnd, csi_numbers, cursor_after
from harness import WorkDir

EXAMPLES = os.path.join(harness.SOURCE_DIR, "data", "examples")
README = os.path.join(harness.SOURCE_DIR, "README.md")
# Where the examples put the door and its working directory (the package's
# layout); the tests put the door under test and a scratch directory there.
INSTALLED_DOOR = "/usr/games/zarnkrow"
WORKING_DIR = "/var/games/zarnkrow"

# The names the Synchronet entries may use, with their values.
XTRN_SETTINGS = {"XTRN_MULTIUSER": 1 << 0, "XTRN_IO_INTS": 1 << 2, "XTRN_BIN": 1 << 11,
                 "XTRN_NATIVE": 1 << 14, "XTRN_SH": 1 << 18, "XTRN_UTF8": 1 << 23}
XTRN_DROP_FILES = {"XTRN_DOOR32": "DOOR32.SYS"}
# install-xtrn takes a command line of 63 characters at most.
XTRN_CMD_MAX = 63

# The code page 437 glyphs a UTF-8 caller gets, back to their bytes.
GLYPH_BYTES = {bytes([b]).decode("cp437"): b for b in range(128, 256)}
GLYPH_BYTES.update({g: i + 1 for i, g in enumerate("\u263a\u263b\u2665\u2666\u2663\u2660")})
ZERO_WIDTH = "\ufeff"  # the door's question: a zero-width no-break space

# ENiGMA½'s terminal types for its two output encodings (a few of each).
ENIGMA_UTF8_TERMS = ("xterm", "linux", "screen", "rxvt")
ENIGMA_TERMS = {"utf8": "xterm", "cp437": "syncterm"}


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


# --------------------------------------------------------------------------
# The caller's terminal, as far as the door's question goes


class Terminal:
    """Where a terminal's cursor stands after the bytes it got, and its
    answers to cursor position requests (ESC[6n): a code page 437 terminal
    draws every byte as a glyph, a UTF-8 terminal decodes UTF-8 and does not
    move for a zero-width character; a silent one never answers."""

    ROWS, COLS = 25, 80
    CSI = re.compile(rb"\x1b\[([0-9;?]*)([ -/]*)([@-~])")

    def __init__(self, kind):
        self.kind = kind
        self.row = self.col = 1
        self.pending = b""
        self.decoder = codecs.getincrementaldecoder("utf-8")(errors="replace")
        self.answers = []  # the columns answered, in order

    def feed(self, data):
        """Takes what arrived; returns the answers to send back."""
        data = self.pending + bytes(data)
        self.pending = b""
        out = b""
        i = 0
        while i < len(data):
            b = data[i]
            if b == 0x1B:
                m = self.CSI.match(data, i)
                if not m:
                    if len(data) - i < 16:
                        self.pending = data[i:]  # a sequence cut between reads
                        break
                    i += 1
                    continue
                out += self._csi(m.group(1).decode(), m.group(3).decode())
                i = m.end()
                continue
            i += 1
            if b == 13:
                self.col = 1
            elif b == 10:
                self.row = min(self.ROWS, self.row + 1)
            elif b == 8:
                self.col = max(1, self.col - 1)
            elif b == 12:
                self.row = self.col = 1
            elif self.kind == "utf8":
                if b >= 32:
                    for ch in self.decoder.decode(bytes([b])):
                        if ch != ZERO_WIDTH:
                            self.col = min(self.COLS, self.col + 1)
            elif b >= 32 or 1 <= b <= 6:
                self.col = min(self.COLS, self.col + 1)
        return out

    def _csi(self, params, final):
        nums = csi_numbers(params)
        if final == "n" and nums[:1] == [6] and self.kind != "silent":
            self.answers.append(self.col)
            return b"\x1b[%d;%dR" % (self.row, self.col)
        self.row, self.col = cursor_after(self.row, self.col, nums, final, self.ROWS, self.COLS)
        return b""


class TerminalCaller(Caller):
    """A caller whose terminal answers the door's question as its kind does.
    A UTF-8 terminal's bytes are read back as code page 437 for the steps."""

    def __init__(self, end, kind, utf8_screen):
        super().__init__(end)
        self.terminal = Terminal(kind)
        self.utf8_screen = utf8_screen
        self._fed = 0

    def pump(self, timeout=0.0):
        got = super().pump(timeout)
        if len(self.raw) > self._fed:
            answer = self.terminal.feed(self.raw[self._fed:])
            self._fed = len(self.raw)
            if answer:
                self.send(answer)
        return got

    @property
    def shown(self):
        if not self.utf8_screen:
            return bytes(self.raw)
        text = codecs.getincrementaldecoder("utf-8")().decode(bytes(self.raw), final=False)
        out = bytearray()
        for ch in text:
            if ch == ZERO_WIDTH:
                continue
            if ord(ch) < 128:
                out.append(ord(ch))
            elif ch in GLYPH_BYTES:
                out.append(GLYPH_BYTES[ch])
            else:
                raise AssertionError("the caller got %r, no code page 437 glyph" % ch)
        return bytes(out)


# --------------------------------------------------------------------------
# What the package does to the door's bytes


class Untouched:
    """Synchronet with "Translate Character Set" No: the bytes as they are."""

    replaced = ()

    def __call__(self, data):
        return data


class SynchronetTranslate:
    """Synchronet with "Translate Character Set" Yes, for a UTF-8 terminal:
    every byte taken as code page 437 and sent as the UTF-8 of its glyph,
    except BEL, BS, TAB, LF, FF, CR and ESC."""

    replaced = ()
    KEPT = {0, 7, 8, 9, 10, 12, 13, 27}
    LOW_GLYPHS = "\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640" \
                 "\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191" \
                 "\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc"

    def __call__(self, data):
        out = bytearray()
        for b in data:
            if b in self.KEPT or 32 <= b < 127:
                out.append(b)
            elif b < 32:
                out += self.LOW_GLYPHS[b - 1].encode("utf-8")
            elif b == 127:
                out += "\u2302".encode("utf-8")
            else:
                out += bytes([b]).decode("cp437").encode("utf-8")
        return bytes(out)


class EnigmaReencode:
    """ENiGMA½ with `encoding: utf8`: the door's bytes decoded as UTF-8 (a
    byte that is no UTF-8 becomes U+FFFD), then encoded for the caller's
    terminal: UTF-8 as it is, or code page 437 with "?" for what it has
    not (control bytes pass, as ENiGMA½'s table keeps bytes below 128).
    ENiGMA½ decodes each read on its own; this keeps a sequence cut between
    two reads whole, so a test never depends on where reads end."""

    def __init__(self, encoding, term):
        self.decoder = codecs.getincrementaldecoder(encoding)(errors="replace")
        self.utf8_out = term in ENIGMA_UTF8_TERMS
        self.replaced = []  # the characters the caller got as "?"

    def __call__(self, data):
        text = self.decoder.decode(data)
        if self.utf8_out:
            self.replaced += [ch for ch in text if ch == "\ufffd"]
            return text.encode("utf-8")
        out = bytearray()
        for ch in text:
            try:
                out += ch.encode("cp437")
            except UnicodeEncodeError:
                self.replaced.append(ch)
                out += b"?"
        return bytes(out)


class PackageLink:
    """The caller's side of the line with the package between it and the
    door: the door's bytes reach the caller as the package delivers them;
    the caller's bytes go to the door as they are."""

    def __init__(self, end, to_caller):
        self.end = end
        self.to_caller = to_caller

    def fileno(self):
        return self.end.fileno()

    def setblocking(self, flag):
        self.end.setblocking(flag)

    def recv(self, n):
        data = self.end.recv(n)
        if not data:
            return b""
        out = self.to_caller(data)
        if not out:
            raise BlockingIOError  # held back: a character cut between reads
        return out

    def sendall(self, data):
        self.end.sendall(data)

    def shutdown(self, how):
        self.end.shutdown(how)

    def close(self):
        self.end.close()


class PackagePty:
    """The pseudo-terminal a BBS package starts its door on (80 x 25)."""

    def __init__(self, test, raw=False):
        self.end = PtyEnd()
        test.addCleanup(self.end.close)
        fcntl.ioctl(self.end.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        if raw:
            tty.setraw(self.end.slave)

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


# The terminals every entry serves; under each package the column each
# answers and whether the caller gets UTF-8 (True), code page 437 (False) or
# either (None). ENiGMA½ re-encodes the door's UTF-8 question for a code page
# 437 terminal, which draws one "?" for it; a terminal that never answers
# gets the door's code page 437, which ENiGMA½ reads as UTF-8: no frames, but
# the texts and the suits (bytes below 32) come through.
KINDS = ("cp437", "utf8", "silent")
EXPECTED = {"synchronet": {"cp437": (4, False), "utf8": (1, True), "silent": (None, False)},
            "enigma": {"cp437": (2, False), "utf8": (1, True), "silent": (None, None)}}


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
        """A call from the title through a game to the closing lines; the
        caller got UTF-8 (utf8 True), code page 437 (False), or either (None)."""
        steps.to_menu(caller, new_player=True)
        steps.start_game(caller)
        steps.to_score_question(caller)
        caller.send("N")
        caller.expect(steps.CLOSING)
        self.assertEqual(door.wait(caller), 0)
        self.assertEqual(work.records("ZARN.dat")[1][0], name)
        shown = caller.shown
        if utf8 is None:
            pass
        elif utf8:
            # UTF-8 all through, and every clear homes the cursor.
            self.assertIn(b"\x1b[2J\x1b[H", shown)
            bytes(caller.raw).decode("utf-8")
            self.assertTrue(any(b >= 0x80 for b in caller.raw))
        else:
            with self.assertRaises(UnicodeDecodeError):
                bytes(caller.raw).decode("utf-8")  # code page 437 bytes as they are
        harness.check_sanitizers(bytes(caller.raw))

    def call_of_each_kind(self, package, run):
        """run(kind) starts the entry's door for a caller on a terminal of
        that kind and returns (door, caller, work, name, reencode, after);
        the call goes through, the door spoke what the terminal's answer asked
        for, and after() checks what the package's side saw."""
        for kind in KINDS:
            with self.subTest(kind=kind):
                door, caller, work, name, reencode, after = run(kind)
                expected, utf8 = EXPECTED[package][kind]
                self.whole_call(door, caller, work, name, utf8)
                after()
                answered = caller.terminal.answers
                if expected is None:
                    self.assertEqual(answered, [])
                else:
                    # The character set, then the screen's size (its corner).
                    self.assertEqual(answered, [expected, Terminal.COLS])
                if expected == 2:
                    # UTF-8 re-encoded: only the question's zero-width space
                    # became "?"; the frames came through and the suits as
                    # their own bytes (the card table was read off them).
                    self.assertEqual(reencode.replaced, [ZERO_WIDTH])
                    self.assertTrue(any(b >= 0x80 for b in caller.raw))
                elif package == "enigma" and expected == 1:
                    self.assertEqual(reencode.replaced, [])

    def door_argv(self, argv):
        self.assertEqual(argv[0], INSTALLED_DOOR)
        return [harness.BINARY] + list(argv[1:])


class EnigmaEntries(ExampleCall):
    """enigma-stdio.hjson and enigma-socket.hjson: one entry each."""

    def entry(self, name, io):
        entries = load_hjson(os.path.join(EXAMPLES, name))
        self.assertEqual(len(entries), 1)
        key, entry = next(iter(entries.items()))
        cfg = entry["config"]
        self.assertEqual(entry["module"], "abracadabra")
        self.assertEqual(cfg["io"], io)
        self.assertEqual(cfg["cwd"], WORKING_DIR)
        self.assertEqual(cfg["dropFileType"], "DOOR32")
        # The door asks each caller's terminal; ENiGMA½ re-encodes its UTF-8.
        self.assertEqual(cfg["encoding"], "utf8")
        self.assertEqual(cfg["env"].get("DOOR_CHARSET"), "auto")
        return key, cfg

    def test_each_entry_has_its_own_name(self):
        # ENiGMA½ counts nodeMax per name: two entries of one name share it.
        names = [self.entry(f, io)[1]["name"] for f, io in
                 (("enigma-stdio.hjson", "stdio"), ("enigma-socket.hjson", "socket"))]
        self.assertEqual(len(set(names)), len(names), names)

    def start(self, cfg, args, work, drop_path):
        """ENiGMA½'s drop file (DOOR32.SYS, comm type 2, handle -1), the
        argument variables filled, `env` as the environment plus the TERM
        its pseudo-terminal sets; the caller on a terminal of `kind`."""
        with open(drop_path, "wb") as f:
            f.write(harness.door32(-1, comm_type=2, name="Enigma Caller", ending="\r\n"))
        argv = self.door_argv([cfg["cmd"]] + args)
        env = dict(cfg["env"])
        env["TERM"] = "xterm"  # node-pty's own, whatever the caller's terminal
        terminal = PackagePty(self)
        door = Door(self, argv, env, work.path, terminal=terminal)
        return door, terminal

    def caller(self, cfg, end, kind):
        term = ENIGMA_TERMS["utf8" if kind == "utf8" else "cp437"]
        reencode = EnigmaReencode(cfg["encoding"], term)
        caller = TerminalCaller(PackageLink(end, reencode), kind, term in ENIGMA_UTF8_TERMS)
        return caller, reencode

    def test_stdio_entry(self):
        key, cfg = self.entry("enigma-stdio.hjson", "stdio")

        def run(kind):
            work = self.work_dir()
            drop = os.path.join(self.drop_dir(), "DOOR32.SYS")
            args = [a.replace("{dropFilePath}", drop).replace("{node}", "1")
                    for a in cfg["args"]]
            door, terminal = self.start(cfg, args, work, drop)
            caller, reencode = self.caller(cfg, terminal.end, kind)
            return door, caller, work, "Enigma Caller", reencode, lambda: None
        self.call_of_each_kind("enigma", run)

    def test_socket_entry(self):
        key, cfg = self.entry("enigma-socket.hjson", "socket")
        self.assertFalse(any("{srvPort}" in v for v in cfg["env"].values()))

        def run(kind):
            work = self.work_dir()
            server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.addCleanup(server.close)
            server.bind(("127.0.0.1", 0))
            server.listen(1)
            port = server.getsockname()[1]
            drop = os.path.join(self.drop_dir(), "DOOR32.SYS")
            args = [a.replace("{dropFilePath}", drop).replace("{srvPort}", str(port))
                    for a in cfg["args"]]
            door, terminal = self.start(cfg, args, work, drop)
            server.settimeout(harness.EXPECT_TIMEOUT)
            conn, _ = server.accept()
            self.addCleanup(conn.close)
            caller, reencode = self.caller(cfg, conn, kind)

            def after():
                # The terminal ENiGMA½ started the door on got nothing: no
                # console drawn there, no message.
                self.assertEqual(terminal.drain(), b"")
            return door, caller, work, "Enigma Caller", reencode, after
        self.call_of_each_kind("enigma", run)


class SynchronetEntries(ExampleCall):
    """synchronet-stdio.ini and synchronet-socket.ini: one program each."""

    def program(self, name, standard_io):
        ini = load_install_ini(os.path.join(EXAMPLES, name))
        progs = [s for s in ini.sections() if s.startswith("prog:")]
        self.assertEqual(len(progs), 1)
        prog = ini[progs[0]]
        self.assertLessEqual(len(progs[0]) - len("prog:"), 8)  # an internal code
        bits = xtrn_settings(prog["settings"])
        self.assertTrue(bits & XTRN_SETTINGS["XTRN_NATIVE"])
        self.assertEqual(bool(bits & XTRN_SETTINGS["XTRN_IO_INTS"]), standard_io)
        self.assertEqual(prog["startup_dir"], WORKING_DIR)
        self.assertEqual(XTRN_DROP_FILES[prog["type"]], "DOOR32.SYS")
        # Every caller: no access requirement picks a terminal. The door's
        # bytes pass untranslated ("Support UTF-8 Encoding" is for message
        # editors only, and does nothing here).
        self.assertNotIn("ars", prog)
        self.assertTrue(bits & XTRN_SETTINGS["XTRN_BIN"])
        self.assertFalse(bits & XTRN_SETTINGS["XTRN_UTF8"])
        self.assertLessEqual(len(prog["cmd"]), XTRN_CMD_MAX)
        self.assertIn("--charset=auto", prog["cmd"].split())
        return prog, bits

    def command(self, prog, bits, drop_path, handle=None):
        """The command line as Synchronet runs it without a shell: %f the
        drop file's path, %H the socket's handle, split on blanks."""
        self.assertFalse(bits & XTRN_SETTINGS["XTRN_SH"])
        cmd = prog["cmd"].replace("%f", drop_path)
        if handle is not None:
            cmd = cmd.replace("%H", str(handle))
        self.assertNotIn("%", cmd)
        return self.door_argv(cmd.split())

    def env(self):
        # With "Translate Character Set" No Synchronet sets no TERM: the door
        # gets Synchronet's own environment.
        return harness.base_env({"SBBSCTRL": "/sbbs/ctrl/", "SBBSNODE": "/sbbs/node1/",
                                 "SBBSNNUM": "1", "PCBNODE": "1"})

    def caller(self, end, kind, bits):
        """The caller behind Synchronet: it translates the door's bytes for
        a UTF-8 terminal unless "Translate Character Set" is No."""
        translate = kind == "utf8" and not bits & XTRN_SETTINGS["XTRN_BIN"]
        link = PackageLink(end, SynchronetTranslate() if translate else Untouched())
        return TerminalCaller(link, kind, kind == "utf8")

    def test_standard_io_entry(self):
        prog, bits = self.program("synchronet-stdio.ini", True)

        def run(kind):
            work = self.work_dir()
            drop = os.path.join(self.drop_dir(), "DOOR32.SYS")
            # Standard I/O: comm type 0, no handle, LF line ends.
            with open(drop, "wb") as f:
                f.write(harness.door32(-1, comm_type=0, name="Sync Caller"))
            terminal = PackagePty(self, raw=True)
            door = Door(self, self.command(prog, bits, drop), self.env(), work.path,
                        terminal=terminal)
            return (door, self.caller(terminal.end, kind, bits), work, "Sync Caller",
                    Untouched(), lambda: None)
        self.call_of_each_kind("synchronet", run)

    def test_socket_entry(self):
        prog, bits = self.program("synchronet-socket.ini", False)
        # Synchronet's own loopback connection, not the caller's telnet
        # socket: the door takes it as a plain line.
        self.assertIn("fd:%H", prog["cmd"])

        def run(kind):
            work = self.work_dir()
            mine, door_end = socket.socketpair()
            self.addCleanup(mine.close)
            self.addCleanup(door_end.close)
            handle = os.dup(door_end.fileno())
            self.addCleanup(os.close, handle)
            drop = os.path.join(self.drop_dir(), "DOOR32.SYS")
            with open(drop, "wb") as f:
                f.write(harness.door32(handle, comm_type=2, name="Sync Caller"))
            door = Door(self, self.command(prog, bits, drop, handle), self.env(), work.path,
                        pass_fds=(handle,))

            def after():
                self.assertEqual(door.stderr(), b"")
            # Synchronet's copies of the door's end stay open, as its own do.
            return door, self.caller(mine, kind, bits), work, "Sync Caller", Untouched(), after
        self.call_of_each_kind("synchronet", run)


# The SCFG names of an online program's settings, with the value each has
# for the entry's bits (a setting the entry leaves out of its bits is "No").
SCFG_SETTINGS = {
    "Multiple Concurrent Users": lambda bits: "Yes" if bits & XTRN_SETTINGS["XTRN_MULTIUSER"] else "No",
    "Native Executable": lambda bits: "Yes" if bits & XTRN_SETTINGS["XTRN_NATIVE"] else "No",
    "I/O Method": lambda bits: "Standard" if bits & XTRN_SETTINGS["XTRN_IO_INTS"] else "Socket",
    "Use Shell or New Context": lambda bits: "Yes" if bits & XTRN_SETTINGS["XTRN_SH"] else "No",
    "Translate Character Set": lambda bits: "No" if bits & XTRN_SETTINGS["XTRN_BIN"] else "Yes",
}
SCFG_TEXTS = {"Command Line": "cmd", "Start-up Directory": "startup_dir"}
SCFG_DROP_FILE = "BBS Drop File Type"


def readme_sections():
    """The README's sections by heading, each its lines."""
    sections, name = {}, None
    with open(README, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            if line.startswith("#"):
                name = line.lstrip("#").strip()
                sections[name] = []
            elif name is not None:
                sections[name].append(line)
    return sections


def code_blocks(lines):
    """The indented blocks of a README section, each its lines unindented."""
    blocks, block = [], None
    for line in lines + [""]:
        if line.startswith("    ") and (block is not None or not line.strip() == ""):
            if block is None:
                blocks.append([])
                block = blocks[-1]
            block.append(line[4:])
        elif line.strip():
            block = None
    return blocks


class ReadmeSections(unittest.TestCase):
    """What a new sysop copies from the README and the entries' comments."""

    # The door named as a command: not a path's last part, not a build target.
    BARE_DOOR = re.compile(r"(?<![\w/.-])(?<!--target )zarnkrow(?![\w.:/-])")

    def test_hand_run_examples_name_the_installed_door(self):
        # sudo's secure_path, root's PATH and cron's have no /usr/games.
        bare = []
        for name, lines in readme_sections().items():
            for block in code_blocks(lines):
                if block[0].startswith("zarnkrow [OPTION]"):
                    continue  # the --help text
                bare += ["%s: %s" % (name, line) for line in block if self.BARE_DOOR.search(line)]
        self.assertEqual(bare, [])

    def test_enigma_section_shows_the_menu_items(self):
        section = readme_sections()["ENiGMA\u00bd"]
        text = "\n".join(section)
        keys = set()
        for name in ("enigma-stdio.hjson", "enigma-socket.hjson"):
            keys |= set(load_hjson(os.path.join(EXAMPLES, name)))
        shown = set(re.findall(r"action: @menu:(\w+)", text))
        self.assertEqual(shown, keys)
        self.assertIn("submit", text)

    def test_synchronet_comments_name_the_scfg_settings(self):
        for name, standard_io in (("synchronet-stdio.ini", True), ("synchronet-socket.ini", False)):
            with self.subTest(name):
                path = os.path.join(EXAMPLES, name)
                ini = load_install_ini(path)
                prog = ini[[s for s in ini.sections() if s.startswith("prog:")][0]]
                bits = xtrn_settings(prog["settings"])
                named = {}
                with open(path) as f:
                    for line in f:
                        m = re.match(r";   (\S.*?)  +(\S.*?)(?:  +\(.*)?$", line.rstrip("\n"))
                        if m:
                            named[m.group(1)] = m.group(2)
                for setting, value in named.items():
                    if setting in SCFG_SETTINGS:
                        self.assertEqual(value, SCFG_SETTINGS[setting](bits), setting)
                    elif setting in SCFG_TEXTS:
                        self.assertEqual(value, prog[SCFG_TEXTS[setting]], setting)
                    else:
                        self.assertEqual(setting, SCFG_DROP_FILE)
                        self.assertTrue(value.startswith(XTRN_DROP_FILES[prog["type"]]))
                self.assertEqual(set(named), set(SCFG_SETTINGS) | set(SCFG_TEXTS) | {SCFG_DROP_FILE})
                # jsexec finds Synchronet's configuration through SBBSCTRL.
                with open(path) as f:
                    self.assertRegex(f.read(), r"SBBSCTRL=\S+ \S*jsexec install-xtrn")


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
