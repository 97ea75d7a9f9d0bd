"""What perf.py and perf_monitor.py share: the end-to-end harness on the path,
the binary they measure, and the steps of a measured call (its working
directory, the way to the menu, the caller's echo)."""
import os
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "e2e"))
os.environ.setdefault("ZARN_BINARY", os.path.join(ROOT, "build-perf", "zarnkrow"))

import harness  # noqa: E402  (the path is set just above)

WAIT_SECONDS = int(os.environ.get("ZARN_PERF_WAIT", "60"))


class Run:
    """What the harness asks of a test: a place for clean-ups."""

    def __init__(self):
        self.cleanups = []

    def addCleanup(self, fn, *args):
        self.cleanups.append((fn, args))

    def close(self):
        for fn, args in reversed(self.cleanups):
            fn(*args)


def workdir():
    work = harness.WorkDir(prefix="zarn-perf-")
    work.write("door.sys", harness.door_sys("Perf Caller", ending="\n"))
    return work


def wait_raw(caller, needle, timeout=10.0):
    """Pumps until the raw bytes hold `needle` after the last match; the
    search starts where the last one ended, so a long call stays cheap."""
    deadline = time.monotonic() + timeout
    while True:
        at = caller.raw.find(needle, caller.cursor)
        if at >= 0:
            caller.cursor = at + len(needle)
            return
        if caller.eof or time.monotonic() > deadline:
            raise RuntimeError("line closed or quiet before %r" % needle)
        caller.pump(0.2)


def to_menu(caller):
    wait_raw(caller, b"Press [")            # the title screen
    caller.send(b"\r")
    wait_raw(caller, b"Press [")            # new player
    caller.send(b"\r")
    wait_raw(caller, b"Press [")            # statistics
    caller.send(b"\r")
    wait_raw(caller, b"of your choice: ")   # the main menu


def echo_latencies(caller, count):
    """The caller's key to the door's echo, in ms, `count` times: an unknown
    choice at the menu is echoed, then the prompt comes again."""
    lat = []
    for _ in range(count):
        t = time.perf_counter()
        caller.send(b"9")
        wait_raw(caller, b"9")
        lat.append((time.perf_counter() - t) * 1000)
        wait_raw(caller, b"of your choice: ")
    return lat
