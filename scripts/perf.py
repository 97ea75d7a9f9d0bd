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

from perf_call import ROOT, WAIT_SECONDS, Run, echo_latencies, harness, to_menu, wait_raw, workdir  # noqa: F401
from proc_stats import cpu_ms, peak_rss_kib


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
