#!/usr/bin/env python3
"""The sysop monitor's figures, run by perf.py after the door's own: the
wait at the menu and the caller's echo with `zarnkrow --monitor` attached
(on a pseudo-terminal), the caller's key to the monitor's terminal, a key
flood from a monitor against one from the caller, and 100 calls at once at
the menu (total CPU, total memory, each call's echo).
The calls are started through the end-to-end harness as perf.py starts
them: on socket pairs, without a console.
"""
import fcntl
import os
import pty
import select
import statistics
import struct
import subprocess
import sys
import socket
import termios
import threading
import time

# perf_call puts the end-to-end harness on the path and names the binary.
from perf_call import WAIT_SECONDS, Run, echo_latencies, harness, to_menu, wait_raw, workdir
from proc_stats import cpu_ms


def start_monitor(work, node):
    """`zarnkrow --monitor NODE` on a pseudo-terminal of its own, 80 x 27."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 27, 80, 0, 0))

    def own_terminal():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    env = harness.base_env({"TERM": "xterm"})
    m = subprocess.Popen([harness.BINARY, "--monitor", node], stdin=slave, stdout=slave,
                         stderr=slave, cwd=work.path, env=env, preexec_fn=own_terminal)
    os.close(slave)
    return m, master


def drain(fd, timeout=0.0):
    """Everything the monitor's terminal has been sent until it is quiet."""
    out = b""
    while select.select([fd], [], [], timeout)[0]:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
        timeout = 0.05
    return out


def monitor_figures(run):
    work = workdir()
    run.addCleanup(work.cleanup)
    call = harness.Call(run, work, ["door.sys"])
    caller = call.caller
    to_menu(caller)
    m, master = start_monitor(work, "1")
    drain(master, 2.0)
    # The caller's key on the monitor's terminal: menu choice 3 brings the
    # instructions, whose heading no other screen of the call shows.
    shown = []
    for _ in range(30):
        t = time.perf_counter()
        caller.send(b"3")
        out = b""
        while b"HOW" not in out:
            if not select.select([master], [], [], 5.0)[0]:
                raise RuntimeError("the monitor never showed the key")
            out += os.read(master, 65536)
        shown.append((time.perf_counter() - t) * 1000)
        for _ in range(3):  # three pages back to the menu
            wait_raw(caller, b"Press [")
            caller.send(b"\r")
        wait_raw(caller, b"of your choice: ")
        drain(master, 0.1)
    time.sleep(0.5)
    drain(master)
    c0 = cpu_ms(call.pid)
    end = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < end:
        drain(master, 1.0)  # the monitor's terminal must not fill up
    idle_cpu = cpu_ms(call.pid) - c0
    lat = echo_latencies(caller, 200)
    caller.send(b"4")
    call.wait(20)
    m.wait(timeout=10)
    os.close(master)
    print("with one monitor attached:")
    print("  idle CPU over %d s wait:  %.2f ms = %.4f %% of a core (target <= 0.1 %%)"
          % (WAIT_SECONDS, idle_cpu, idle_cpu / (WAIT_SECONDS * 10.0)))
    print("  key to echo, median:      %.3f ms (target <= 1 ms)" % statistics.median(lat))
    print("  key on the monitor, median %.2f ms, max %.2f ms (target <= 20 ms)"
          % (statistics.median(shown), max(shown)))


def hundred_calls(run, count=100):
    work = workdir()
    run.addCleanup(work.cleanup)
    calls = []
    for node in range(1, count + 1):
        os.mkdir(work.file("n%d" % node))
        drop = "n%d/door.sys" % node
        work.write(drop, harness.door_sys("Perf Caller", ending="\n", node=node))
        calls.append(harness.Call(run, work, [drop]))
    for call in calls:
        to_menu(call.caller)
    time.sleep(1.0)
    c0 = sum(cpu_ms(call.pid) for call in calls)
    time.sleep(WAIT_SECONDS)
    cpu = sum(cpu_ms(call.pid) for call in calls) - c0
    rss = pss = 0
    for call in calls:
        with open("/proc/%d/status" % call.pid) as f:
            rss += next(int(l.split()[1]) for l in f if l.startswith("VmRSS:"))
        # The proportional share counts the libraries the calls share once.
        with open("/proc/%d/smaps_rollup" % call.pid) as f:
            pss += next(int(l.split()[1]) for l in f if l.startswith("Pss:"))
    medians = [statistics.median(echo_latencies(call.caller, 20)) for call in calls]
    for call in calls:
        call.caller.send(b"4")
    for call in calls:
        call.wait(30)
    print("%d calls at once at the menu:" % count)
    print("  total CPU over %d s:     %.1f ms = %.3f %% of a core" % (WAIT_SECONDS, cpu, cpu / (WAIT_SECONDS * 10.0)))
    print("  total resident memory:  %.1f MiB (%.2f MiB a call); proportional share %.1f MiB"
          % (rss / 1024.0, rss / 1024.0 / count, pss / 1024.0))
    print("  echo median of each call: median %.3f ms, slowest call %.3f ms"
          % (statistics.median(medians), max(medians)))


def key_flood(run):
    """A monitor that sends keys as fast as its socket takes them, at the
    menu (a key the menu ignores): the call's CPU over the flood, against a
    caller sending the same key as fast as the line takes it."""
    key = b"\x00\x02K\x00x"  # one key frame: length 2, 'K', not Alt, "x"
    chunk = key * 4096
    print("a key flood at the menu, %d s each:" % WAIT_SECONDS)
    for who in ("monitor", "caller"):
        work = workdir()
        run.addCleanup(work.cleanup)
        call = harness.Call(run, work, ["door.sys"])
        to_menu(call.caller)
        if who == "monitor":
            sock = socket.socket(socket.AF_UNIX)
            sock.connect(os.path.join(work.path, "run", "1"))
            data = chunk
        else:
            sock = call.caller.sock
            data = b"x" * len(chunk)
        sent = [0]
        stop = threading.Event()

        def flood():
            while not stop.is_set():
                try:
                    sent[0] += sock.send(data)
                except OSError:
                    return

        def drain_caller():
            while not stop.is_set():
                call.caller.pump(0.1)

        threads = [threading.Thread(target=flood), threading.Thread(target=drain_caller)]
        c0 = cpu_ms(call.pid)
        for t in threads:
            t.start()
        time.sleep(WAIT_SECONDS)
        cpu = cpu_ms(call.pid) - c0
        stop.set()
        if who == "monitor":
            sock.shutdown(socket.SHUT_RDWR)
        for t in threads:
            t.join(10)
        keys = sent[0] // (len(key) if who == "monitor" else 1)
        print("  from the %-8s %.1f %% of a core, %d keys taken by the socket"
              % (who + ":", cpu / (WAIT_SECONDS * 10.0), keys))
        if who == "monitor":
            sock.close()
        call.kill()


def main():
    run = Run()
    try:
        monitor_figures(run)
        key_flood(run)
        hundred_calls(run)
    finally:
        run.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
