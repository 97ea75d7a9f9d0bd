#!/usr/bin/env python3
"""Measures a real run of build-perf/zarnkrow over a handed-over socket,
started through the end-to-end harness (e2e/harness.py) as a BBS starts it.

Figures: start-up to the first byte on the line, peak resident memory, CPU
used while the door waits 60 s at a prompt, the caller's key to the door's
echo (median of many), and the write calls one full screen takes; then the
sysop monitor's figures (perf_monitor.py).
"""
import os
import shutil
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "e2e"))
os.environ.setdefault("ZARN_BINARY", os.path.join(ROOT, "build-perf", "zarnkrow"))

import harness  # noqa: E402  (the path is set just above)
from proc_stats import cpu_ms, peak_rss_kib  # noqa: E402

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


def write_calls(log):
    with open(log) as f:
        return sum(1 for line in f if ("write(1," in line or "writev(1," in line or "sendto(1," in line))


def measure(run):
    work = workdir()
    run.addCleanup(work.cleanup)
    t0 = time.perf_counter()
    call = harness.Call(run, work, ["door.sys"])
    caller = call.caller
    while not caller.raw and not caller.eof:
        caller.pump(10)
    startup_ms = (time.perf_counter() - t0) * 1000
    to_menu(caller)
    time.sleep(0.5)
    c0 = cpu_ms(call.pid)
    time.sleep(WAIT_SECONDS)
    idle_cpu = cpu_ms(call.pid) - c0
    lat = echo_latencies(caller, 200)
    rss = peak_rss_kib(call.pid)
    caller.send(b"4")
    call.wait(20)

    print("start-up to first byte:   %.2f ms (target <= 10 ms)" % startup_ms)
    print("idle CPU over %d s wait:  %.2f ms = %.4f %% of a core (target <= 0.1 %%)"
          % (WAIT_SECONDS, idle_cpu, idle_cpu / (WAIT_SECONDS * 10.0)))
    print("key to echo, median:      %.3f ms, p90 %.3f ms (target median <= 1 ms)"
          % (statistics.median(lat), sorted(lat)[int(len(lat) * 0.9)]))
    print("peak resident memory:     %.2f MiB (target <= 6 MiB)" % (rss / 1024.0))

    if not shutil.which("strace"):
        print("(install strace to count write calls)")
        return
    work = workdir()
    run.addCleanup(work.cleanup)
    log = work.file("strace.log")
    call = harness.Call(run, work, ["door.sys"],
                        wrapper=["strace", "-f", "-e", "trace=write,writev,sendto", "-o", log])
    caller = call.caller
    wait_raw(caller, b"Press [")
    time.sleep(0.3)
    title = write_calls(log)
    caller.send(b"\r\r\r")
    wait_raw(caller, b"of your choice: ")
    time.sleep(0.3)
    upto_menu = write_calls(log)
    caller.send(b"1")
    wait_raw(caller, b"TO MOVE A CARD TO EMPTY SPACE")
    time.sleep(0.3)
    board = write_calls(log)
    print("write calls, title screen:  %d" % title)
    print("write calls, three screens to the menu: %d" % (upto_menu - title))
    print("write calls, the card table with its shuffle: %d" % (board - upto_menu))
    call.kill()


def main():
    run = Run()
    try:
        measure(run)
    finally:
        run.close()
    import perf_monitor  # beside this file
    return perf_monitor.main()


if __name__ == "__main__":
    sys.exit(main())
