"""Runs the real door the way a BBS does and watches both of its ends.

A call gets a fresh working directory seeded from data/, a drop file, and a
caller on a socket (the BBS keeps its own copy of the door's end, as a BBS
does, so the caller sees the line close only when the door hangs up). The
console is either absent (DOOR_CONSOLE=none) or a tmux pane: the door runs
inside the pane, whose terminal is its controlling terminal, and the test
reads the pane's cells back with capture-pane and types with send-keys.

Every wait is bounded; a call that outlives its bound is killed and the
test fails with what both ends showed.
"""
import datetime
import fcntl
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

from caller import EXPECT_TIMEOUT, Caller, PtyEnd, as_bytes
from tmux_console import Tmux

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(HERE)
DATA_DIR = os.path.join(SOURCE_DIR, "data")

# Set by run.py from its first argument.
BINARY = os.environ.get("ZARN_BINARY", os.path.join(SOURCE_DIR, "build", "zarnkrow"))

CALL_TIMEOUT = 60.0

# The user a test runs a program as when root's rights would hide a fault.
NOBODY = 65534

SANITIZER_MARKS = (b"ERROR: AddressSanitizer", b"runtime error:", b"ERROR: LeakSanitizer")


def check_sanitizers(err, where=""):
    """A sanitizer report in a program's standard error is a failure,
    whatever the test checked."""
    if any(mark in err for mark in SANITIZER_MARKS):
        raise AssertionError("the sanitizers reported%s:\n%s" % (where, err.decode(errors="replace")))


def run_as(user, argv):
    """`argv` run as the user (and group) numbered `user`, with no other groups."""
    return ["setpriv", "--reuid=%s" % user, "--regid=%s" % user, "--clear-groups"] + list(argv)


def project_version(source_dir=SOURCE_DIR):
    """The program's version, as CMakeLists.txt of the sources sets it."""
    with open(os.path.join(source_dir, "CMakeLists.txt")) as f:
        return re.search(r"project\(zarnkrow VERSION ([0-9.]+)", f.read()).group(1)


def today_dates():
    """Today's date and, near midnight, tomorrow's: a call may cross it."""
    now = datetime.datetime.now()
    dates = {now.strftime("%m-%d-%Y")}
    dates.add((now + datetime.timedelta(minutes=5)).strftime("%m-%d-%Y"))
    return dates


# --------------------------------------------------------------------------
# Working directory and drop files


class WorkDir:
    """A fresh working directory for one call, seeded from data/."""

    def __init__(self, prefix="zarn-e2e-"):
        self.path = tempfile.mkdtemp(prefix=prefix)
        for name in os.listdir(DATA_DIR):
            if os.path.isfile(os.path.join(DATA_DIR, name)):  # not examples/
                shutil.copy(os.path.join(DATA_DIR, name), self.path)

    def file(self, name):
        return os.path.join(self.path, name)

    def read(self, name):
        with open(self.file(name), "rb") as f:
            return f.read()

    def write(self, name, data):
        with open(self.file(name), "wb") as f:
            f.write(as_bytes(data))

    def exists(self, name):
        return os.path.exists(self.file(name))

    def remove(self, name):
        os.remove(self.file(name))

    def records(self, name):
        """The quoted three-field lines of a data file, as lists of texts."""
        rows = []
        for line in self.read(name).decode("cp437").split("\r\n"):
            if line:
                rows.append(re.findall(r'"([^"]*)"', line))
        return rows

    def call_log(self):
        """The lines of the call log, each as its seven fields: time, node,
        end, minutes, accounts, terminal, caller."""
        if not self.exists("zarnkrow.log"):
            return []
        text = self.read("zarnkrow.log").decode("cp437")
        assert text.endswith("\n"), "the call log's last line is not whole: %r" % text[-200:]
        return [line.split(" | ", 6) for line in text[:-1].split("\n")]

    def cleanup(self):
        shutil.rmtree(self.path, ignore_errors=True)


LOG_TIME = re.compile(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d")


def assert_logged(test, work, end, accounts=None, caller="Joe Caller", node=1, calls=1, terminal=None):
    """The call log holds `calls` lines, the last one this call's: its end
    (as the log words it), the account before and after ("1000 -> 1000",
    or "- -> -" when the player file was never read), the caller's terminal
    ("cp437", "utf8 80x24") and the caller."""
    lines = work.call_log()
    test.assertEqual(len(lines), calls, lines)
    when, node_text, end_text, minutes, account_text, terminal_text, name = lines[-1]
    test.assertRegex(when, LOG_TIME)
    test.assertEqual(node_text, "node %d" % node)
    test.assertEqual(end_text, end)
    test.assertRegex(minutes, r"^\d+ min$")
    if accounts is not None:
        test.assertEqual(account_text, accounts)
    if terminal is not None:
        test.assertEqual(terminal_text, terminal)
    test.assertEqual(name, caller)
    return lines[-1]


def _lines(lines, ending):
    return ending.join(lines).encode("cp437") + ending.encode()


def door_sys(name="Joe Caller", minutes=60, graphics="GR", port="COM1:", baud="38400",
             ending="\r\n", node=1):
    """A DOOR.SYS of 20 lines."""
    lines = [port, baud, "8", str(node), baud, "Y", "Y", "Y", "Y", name, "Springfield, IL",
             "555-1212", "555-1313", "secret", "100", "12", "05-01-2024", str(minutes * 60),
             str(minutes), graphics]
    return _lines(lines, ending)


def dorinfo(first="Mary", last="Newcomer", minutes=60, graphics="1", port="COM1",
            baud="38400 BAUD,N,8,1", bbs="Elsewhere BBS", ending="\n"):
    """A DORINFO1.DEF of 12 lines."""
    lines = [bbs, "Sysop", "Person", port, baud, "0", first, last, "Springfield", graphics,
             "100", str(minutes)]
    return _lines(lines, ending)


def door32(handle, comm_type=2, name="Tel Caller", minutes=60, emulation=1, baud="115200",
           ending="\n"):
    """A DOOR32.SYS of 11 lines."""
    lines = [str(comm_type), str(handle), baud, "Some BBS 1.0", "7", name, "tel", "100",
             str(minutes), str(emulation), "1"]
    return _lines(lines, ending)


def player_file(header, rows):
    """ZARN.dat text: a header row and player rows of (name, date, score)."""
    out = []
    for name, date, score in [header] + list(rows):
        out.append('"%s","%s","%s"' % (name, date, score))
    return ("\r\n".join(out) + "\r\n").encode("cp437")

# --------------------------------------------------------------------------
# Running the door


def faketime_env(env):
    """The sanitizers' runtime must come first among the loaded libraries;
    under faketime's preload it cannot, and the check is only a guard."""
    opts = env.get("ASAN_OPTIONS", "")
    env["ASAN_OPTIONS"] = (opts + ":" if opts else "") + "verify_asan_link_order=0"
    return env


def base_env(extra=None):
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": os.environ.get("HOME", "/tmp"),
        "LC_ALL": "C.UTF-8",
        "SHELL": "/bin/sh",
    }
    for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TZ"):
        if key in os.environ:
            env[key] = os.environ[key]
    env.update(extra or {})
    return env


class LineHandover:
    """How the caller's line reaches the door: "stdio", "fd" (DOOR_LINE=fd:N),
    "door32" (the DOOR32.SYS handle, no DOOR_LINE) or "none"."""

    FD = 7

    def __init__(self, kind):
        assert kind in ("stdio", "fd", "door32", "serial", "none")
        self.kind = kind
        self.pty = PtyEnd() if kind == "serial" else None

    def env(self):
        if self.kind == "serial":
            return {"DOOR_LINE": self.pty.path}
        if self.kind == "stdio":
            return {"DOOR_LINE": "stdio"}
        if self.kind == "fd":
            return {"DOOR_LINE": "fd:%d" % self.FD}
        return {}


class Call:
    """One run of the door with a caller and, optionally, a tmux console."""

    def __init__(self, test, work, args, line="stdio", faketime=None, console=False,
                 env=None, alternate_screen=False, caller_first=None, wrapper=(),
                 as_user=None, console_rows=25):
        self.test = test
        self.work = work
        self.line = LineHandover(line)
        self.status = None
        self.console = None
        self.stderr_path = os.path.join(work.path, ".door-stderr")
        env = base_env(env)
        env.update(self.line.env())
        # A wrapper (strace, for one) runs the door as its child.
        argv = list(wrapper) + [BINARY] + list(args)
        if faketime:
            argv = ["faketime", "-f", faketime] + argv
            faketime_env(env)
        if as_user is not None:
            # Root ignores the rights of files and directories; a test of them
            # runs the door as another user.
            argv = run_as(as_user, argv)
        telnet = self.line.kind == "door32" and "DOOR_LINE" not in env
        self.console_rows = console_rows
        if console:
            self._start_in_tmux(argv, env, alternate_screen, telnet, caller_first)
        else:
            env["DOOR_CONSOLE"] = "none"
            self._start_direct(argv, env, telnet, caller_first)
        test.addCleanup(self.finish)

    # -- direct: no console ------------------------------------------------
    def _start_direct(self, argv, env, telnet, caller_first):
        self.bbs_end = None
        kwargs = {}
        stdin = stdout = subprocess.DEVNULL
        self.caller = None
        if self.line.kind == "serial":
            self.caller = Caller(self.line.pty)
        elif self.line.kind != "none":
            mine, door_end = socket.socketpair()
            if caller_first is not None:
                caller_first(mine)
            self.caller = Caller(mine, telnet)
            self.bbs_end = door_end
            if self.line.kind == "stdio":
                stdin = stdout = door_end
            else:
                # The door finds the connection at the number its door entry
                # names; the child moves it there before exec.
                src = door_end.fileno()

                def place():
                    os.dup2(src, LineHandover.FD)

                kwargs["preexec_fn"] = place
                kwargs["pass_fds"] = (LineHandover.FD,)
        self._stderr = open(self.stderr_path, "wb")
        self.proc = subprocess.Popen(argv, cwd=self.work.path, env=env, stdin=stdin,
                                     stdout=stdout, stderr=self._stderr,
                                     start_new_session=True, **kwargs)
        self.pid = self.proc.pid

    # -- in a tmux pane: the console is a real terminal ----------------------
    def _start_in_tmux(self, argv, env, alternate_screen, telnet, caller_first):
        self.console = Tmux(self.test, alternate_screen, height=self.console_rows)
        ctrl = self.console.dir
        env.setdefault("TERM", "screen")
        launch = {"argv": argv, "env": env, "cwd": self.work.path, "line": self.line.kind,
                "fd": LineHandover.FD, "stderr": self.stderr_path}
        listener = None
        if self.line.kind != "none":
            launch["sock"] = os.path.join(ctrl, "line.sock")
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            listener.bind(launch["sock"])
            listener.listen(1)
        with open(os.path.join(ctrl, "launch.json"), "w") as f:
            json.dump(launch, f)
        self.console.start("%s %s %s" % (sys.executable, os.path.join(HERE, "pane.py"), ctrl))
        self.caller = None
        if listener is not None:
            listener.settimeout(EXPECT_TIMEOUT)
            try:
                conn, _ = listener.accept()
            finally:
                listener.close()
            if caller_first is not None:
                caller_first(conn)
            self.caller = Caller(conn, telnet)
        self.console.go()
        self.pid = int(self.console.wait_file("pid"))

    # -- common --------------------------------------------------------------
    def wait(self, timeout=CALL_TIMEOUT):
        """The door's exit status; fails the test if it does not end."""
        if self.status is not None:
            return self.status
        deadline = time.monotonic() + timeout
        if self.console is None:
            while True:
                if self.caller is not None:
                    self.caller.pump(0)
                try:
                    self.status = self.proc.wait(timeout=0.1)
                    break
                except subprocess.TimeoutExpired:
                    if time.monotonic() > deadline:
                        self.kill()
                        raise AssertionError("the door did not end; the caller saw %r" %
                                             (self.caller.text[-1500:] if self.caller else b""))
            self._stderr.close()
            if self.bbs_end is not None and self.status in (0, 1, 3):
                # The BBS gets its line back in the modes it handed over.
                flags = fcntl.fcntl(self.bbs_end.fileno(), fcntl.F_GETFL)
                if flags & os.O_NONBLOCK:
                    raise AssertionError("the door left the BBS's line non-blocking")
        else:
            status = self.console.wait_file("status", timeout, pump=self.caller)
            if status is None:
                screen = self.console.screen_text()
                self.kill()
                raise AssertionError("the door did not end; the console shows:\n%s" % screen)
            self.status = int(status)
            with open(os.path.join(self.console.dir, "modes")) as f:
                modes = json.load(f)
            if modes["before"] != modes["after"]:
                raise AssertionError("the door left the terminal in other modes: %r" % modes)
        if self.caller is not None:
            self.caller.pump(0.05)
        return self.status

    def alive(self):
        try:
            os.kill(self.pid, 0)
        except ProcessLookupError:
            return False
        if self.console is None:
            return self.proc.poll() is None
        return not os.path.exists(os.path.join(self.console.dir, "status"))

    def door_pid(self):
        """The door's own process (under faketime, the tool's child)."""
        pid = self.pid
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    cmd = f.read().split(b"\0")
            except OSError:
                return pid
            if cmd and os.path.basename(cmd[0]) != b"faketime":
                return pid
            try:
                with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                    kids = f.read().split()
            except OSError:
                kids = []
            if kids:
                pid = int(kids[0])
            else:
                time.sleep(0.02)
        return pid

    def signal(self, sig):
        os.kill(self.door_pid(), sig)

    def stderr(self):
        try:
            with open(self.stderr_path, "rb") as f:
                return f.read()
        except OSError:
            return b""

    def kill(self):
        for pid in {self.door_pid(), self.pid}:
            try:
                os.kill(pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        if self.console is None:
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass

    def finish(self):
        if self.status is None and self.alive():
            self.kill()
        if self.console is None:
            if not self._stderr.closed:
                self._stderr.close()
            if self.bbs_end is not None:
                self.bbs_end.close()
                self.bbs_end = None
        if self.caller is not None and not self.caller.eof:
            try:
                self.caller.sock.close()
            except OSError:
                pass
        check_sanitizers(self.stderr())

