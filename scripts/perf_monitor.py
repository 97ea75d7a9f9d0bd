#!/usr/bin/env python3
"""The sysop monitor's figures, run by perf.py after the door's own: the
wait at the menu and the caller's echo with `zarnkrow --monitor` attached
(on a pseudo-terminal), the caller's key to the monitor's terminal, and 100
calls at once at the menu (total CPU, total memory, each call's echo).
The calls are started directly on socket pairs, without a console.
"""
import os
import pty
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

from proc_stats import cpu_ms

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BINARY = os.environ.get("ZARN_BINARY", os.path.join(ROOT, "build-perf", "zarnkrow"))
WAIT_SECONDS = int(os.environ.get("ZARN_PERF_WAIT", "60"))

DOOR_SYS = ["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "Perf Caller",
            "Springfield", "555", "555", "pw", "100", "5", "01-01-2026", "3600", "60", "GR"]


def workdir():
    d = tempfile.mkdtemp(prefix="zarn-perf-")
    for f in os.listdir(os.path.join(ROOT, "data")):
        shutil.copy(os.path.join(ROOT, "data", f), d)
    with open(os.path.join(d, "door.sys"), "w") as f:
        f.write("\n".join(DOOR_SYS) + "\n")
    return d


def start(d, wrapper=(), drop="door.sys"):
    a, b = socket.socketpair()
    env = dict(os.environ, DOOR_LINE="stdio", DOOR_CONSOLE="none")
    t0 = time.perf_counter()
    p = subprocess.Popen(list(wrapper) + [BINARY, drop], stdin=b, stdout=b, cwd=d, env=env,
                         stderr=subprocess.DEVNULL)
    b.close()
    return p, a, t0


_pending = {}


def read_until(sock, needle, timeout=10.0):
    """Reads until `needle` has arrived; what follows it stays for the next call."""
    data = _pending.pop(sock.fileno(), b"")
    sock.settimeout(timeout)
    while needle not in data:
        chunk = sock.recv(65536)
        if not chunk:
            raise RuntimeError("line closed before %r" % needle)
        data += chunk
    cut = data.index(needle) + len(needle)
    _pending[sock.fileno()] = data[cut:]
    return data[:cut]


def to_menu(s):
    read_until(s, b"Press [")            # the title screen
    s.sendall(b"\r")
    read_until(s, b"Press [")            # new player
    s.sendall(b"\r")
    read_until(s, b"Press [")            # statistics
    s.sendall(b"\r")
    read_until(s, b"of your choice: ")   # the main menu


def echo_latencies(s, count, key=b"9", echo=b"9"):
    """The caller's key to its echo, in ms; the menu takes the unknown choice
    and asks again."""
    lat = []
    for _ in range(count):
        t = time.perf_counter()
        s.sendall(key)
        read_until(s, echo)
        lat.append((time.perf_counter() - t) * 1000)
        read_until(s, b"of your choice: ")
    return lat


def start_monitor(d, node):
    """`zarnkrow --monitor NODE` on a pseudo-terminal of its own, 80 x 27."""
    master, slave = pty.openpty()
    import fcntl, struct, termios
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 27, 80, 0, 0))

    def own_terminal():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    env = dict(os.environ, TERM="xterm", LC_ALL="C.UTF-8")
    m = subprocess.Popen([BINARY, "--monitor", node], stdin=slave, stdout=slave, stderr=slave,
                         cwd=d, env=env, preexec_fn=own_terminal)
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


def monitor_figures():
    d = workdir()
    p, s, _ = start(d)
    to_menu(s)
    m, master = start_monitor(d, "1")
    drain(master, 2.0)
    # The caller's key on the monitor's terminal: menu choice 3 brings the
    # instructions, whose heading no other screen of the call shows.
    shown = []
    for _ in range(30):
        t = time.perf_counter()
        s.sendall(b"3")
        out = b""
        while b"HOW" not in out:
            if not select.select([master], [], [], 5.0)[0]:
                raise RuntimeError("the monitor never showed the key")
            out += os.read(master, 65536)
        shown.append((time.perf_counter() - t) * 1000)
        for _ in range(3):  # three pages back to the menu
            read_until(s, b"Press [")
            s.sendall(b"\r")
        read_until(s, b"of your choice: ")
        drain(master, 0.1)
    time.sleep(0.5)
    drain(master)
    c0 = cpu_ms(p.pid)
    end = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < end:
        drain(master, 1.0)  # the monitor's terminal must not fill up
    idle_cpu = cpu_ms(p.pid) - c0
    lat = echo_latencies(s, 200)
    s.sendall(b"4")
    p.wait(timeout=20)
    m.wait(timeout=10)
    os.close(master)
    s.close()
    print("with one monitor attached:")
    print("  idle CPU over %d s wait:  %.2f ms = %.4f %% of a core (target <= 0.1 %%)"
          % (WAIT_SECONDS, idle_cpu, idle_cpu / (WAIT_SECONDS * 10.0)))
    print("  key to echo, median:      %.3f ms (target <= 1 ms)" % statistics.median(lat))
    print("  key on the monitor, median %.2f ms, max %.2f ms (target <= 20 ms)"
          % (statistics.median(shown), max(shown)))


def hundred_calls(count=100):
    d = workdir()
    calls = []
    for i in range(count):
        node = os.path.join(d, "n%d" % (i + 1))
        os.mkdir(node)
        lines = list(DOOR_SYS)
        lines[3] = str(i + 1)  # the node number
        with open(os.path.join(node, "door.sys"), "w") as f:
            f.write("\n".join(lines) + "\n")
        p, s, _ = start(d, drop=os.path.join("n%d" % (i + 1), "door.sys"))
        calls.append((p, s))
    for _, s in calls:
        to_menu(s)
    time.sleep(1.0)
    c0 = sum(cpu_ms(p.pid) for p, _ in calls)
    time.sleep(WAIT_SECONDS)
    cpu = sum(cpu_ms(p.pid) for p, _ in calls) - c0
    rss = pss = 0
    for p, _ in calls:
        with open("/proc/%d/status" % p.pid) as f:
            rss += next(int(l.split()[1]) for l in f if l.startswith("VmRSS:"))
        # The proportional share counts the libraries the calls share once.
        with open("/proc/%d/smaps_rollup" % p.pid) as f:
            pss += next(int(l.split()[1]) for l in f if l.startswith("Pss:"))
    medians = [statistics.median(echo_latencies(s, 20)) for _, s in calls]
    for p, s in calls:
        s.sendall(b"4")
    for p, s in calls:
        p.wait(timeout=30)
        s.close()
    print("%d calls at once at the menu:" % count)
    print("  total CPU over %d s:     %.1f ms = %.3f %% of a core" % (WAIT_SECONDS, cpu, cpu / (WAIT_SECONDS * 10.0)))
    print("  total resident memory:  %.1f MiB (%.2f MiB a call); proportional share %.1f MiB"
          % (rss / 1024.0, rss / 1024.0 / count, pss / 1024.0))
    print("  echo median of each call: median %.3f ms, slowest call %.3f ms"
          % (statistics.median(medians), max(medians)))


def main():
    monitor_figures()
    hundred_calls()
    return 0


if __name__ == "__main__":
    sys.exit(main())
