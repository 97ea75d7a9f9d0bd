#!/usr/bin/env python3
"""The league's figures, measured on real runs of the door (not a test):
a hub tossing the score packets of 500 members, 50 rows each (checks,
league.dat, the bulletins, and one queued copy per packet and destination),
then a node rebuilding its standings from the member list and those 500
packets. Prints the wall time and the peak memory (the kernel's ru_maxrss)
of each toss.

usage: league_bench.py ZARNKROW [MEMBERS] [ROWS|max]

ROWS "max" gives every member the largest packet the format allows: 2,000
rows filling 64 KiB, the measure of the toss's peak memory."""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def run(zarnkrow, cwd, *args, wrap=()):
    """Runs one league command; returns (seconds, peak KiB, stdout, stderr).
    The peak is GNU time's (%M): a child forked from this script would count
    the script's own size in its ru_maxrss."""
    with tempfile.NamedTemporaryFile() as peak:
        argv = ["/usr/bin/time", "-f", "%M", "-o", peak.name, *wrap, zarnkrow, "league", *args]
        start = time.monotonic()
        proc = subprocess.run(argv, cwd=cwd, capture_output=True)
        took = time.monotonic() - start
        kib = int(open(peak.name).read().split()[-1])
        return took, kib, proc.stdout.decode(), proc.stderr.decode()


def config(site, address, bbs, hub, extra=""):
    with open(os.path.join(site, "league.cfg"), "w") as f:
        f.write(f"league BENCH\naddress {address}\nbbs {bbs}\nhub {hub}\n"
                f"outbound {site}/out\ninbound {site}/in\nkey {site}/secret.key\n{extra}")


def players(site, n, rows, largest=False):
    lines = ['"Champ %d","12-01-2026"," 777"\r\n' % n]
    for r in range(rows):
        # The largest packets: names long enough that 2,000 rows fill 64 KiB
        # (the send leaves out the few that do not fit).
        name = ("P%d-%d" % (n, r)).ljust(11, "x") if largest else "Player %d-%d" % (n, r)
        lines.append('"%s","12-%02d-2026"," %d"\r\n' % (name, 1 + r % 28, (n * 7919 + r * 104729) % 1000000))
    with open(os.path.join(site, "ZARN.dat"), "w") as f:
        f.write("".join(lines))


def main():
    zarnkrow = os.path.abspath(sys.argv[1])
    members = int(sys.argv[2]) if len(sys.argv) > 2 else 500
    largest = len(sys.argv) > 3 and sys.argv[3] == "max"
    rows = 2000 if largest else int(sys.argv[3]) if len(sys.argv) > 3 else 50
    root = tempfile.mkdtemp(prefix="league-bench-")
    try:
        sites = []
        for n in range(members):
            site = os.path.join(root, "site%d" % n)
            for sub in ("in", "out"):
                os.makedirs(os.path.join(site, sub))
            sites.append(site)
        hub = sites[0]
        config(hub, "1:1/1", "Hub", "self")
        keys = [run(zarnkrow, hub, "keygen")[2].strip()]
        for n in range(1, members):
            config(sites[n], "1:%d/%d" % (1 + n // 1000, n % 1000 + 1), "BBS %d" % n, "1:1/1", "hub-key %s\n" % keys[0])
            keys.append(run(zarnkrow, sites[n], "keygen")[2].strip())
        with open(os.path.join(hub, "league.cfg"), "a") as f:
            for n in range(members):
                address = "1:1/1" if n == 0 else "1:%d/%d" % (1 + n // 1000, n % 1000 + 1)
                f.write("member %s %s %s\n" % (address, keys[n], "Hub" if n == 0 else "BBS %d" % n))
        for n in range(members):
            players(sites[n], n, rows, largest)
        for n in range(1, members):
            _, _, _, err = run(zarnkrow, sites[n], "send")
            assert not err or (largest and "left out" in err), err
        _, _, _, err = run(zarnkrow, hub, "send")
        assert not err or (largest and "left out" in err), err
        # The mailer's part: every node's packet into the hub's inbound.
        for n in range(1, members):
            out = os.path.join(sites[n], "league.out")
            for name in os.listdir(out):
                shutil.move(os.path.join(out, name), os.path.join(hub, "in", name))
            shutil.rmtree(os.path.join(sites[n], "out"))
        wrap = os.environ.get("LEAGUE_BENCH_WRAP", "").split()
        sizes = [os.path.getsize(os.path.join(hub, "in", name)) for name in os.listdir(os.path.join(hub, "in"))]
        took, peak, _, err = run(zarnkrow, hub, "toss", wrap=wrap)
        assert not err or wrap, err
        queued = sum(len(names) for _, _, names in os.walk(os.path.join(hub, "league.out")))
        print("hub toss: %d packets of %d rows (largest %d bytes): %.3f s, peak %.1f MiB; %d copies queued"
              % (members - 1, rows, max(sizes), took, peak / 1024, queued))
        # One node gets what the hub queued for it: the list and every packet.
        node = sites[1]
        flow = os.path.join(hub, "out", "00010002.flo")
        with open(flow) as f:
            for line in f:
                path = line.strip()[1:]
                shutil.copy(path, os.path.join(node, "in", os.path.basename(path)))
        took, peak, _, err = run(zarnkrow, node, "toss")
        assert not err, err
        with open(os.path.join(node, "ZARNLEAG.ASC"), encoding="cp437") as f:
            shown = sum(1 for line in f if line[:4].strip().endswith("."))
        print("node toss: standings of %d members (%d places shown): %.3f s, peak %.1f MiB"
              % (members, shown, took, peak / 1024))
        took, peak, _, err = run(zarnkrow, node, "toss")
        print("node toss with nothing new: %.3f s, peak %.1f MiB" % (took, peak / 1024))
    finally:
        if os.environ.get("LEAGUE_BENCH_KEEP"):
            print("kept:", root)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
