"""The league between BBSes with the real door and the real binkd: a hub and
two nodes on this machine, each in its own directories with its own binkd on
a loopback port and session passwords. Calls are played on every BBS, the
packets go out with `league send`, travel by the nodes' polls, are tossed at
the hub, forwarded and tossed at the nodes, and every member's standings
list every player of all three. A rogue BBS with a member's address and a key
of its own is refused at the hub; a toss killed at several points and run
again gives the bulletins of one never killed; a call played while the toss
runs loses nothing. The door entry `--league` shows the standings to a
caller.

binkd runs in the foreground (`binkd -s` for each BBS's server, `binkd -p -P
HUB` for a node's poll, which ends when the session is over); every wait is
bounded and the servers are killed at the end.
"""
import datetime
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

import harness
import steps
from harness import Call, WorkDir

BINKD = shutil.which("binkd") or "/usr/sbin/binkd"
LEAGUE = "ZKTEST"
ZONE = 21
HUB = "21:1/100"
NODE_A = "21:1/101"
NODE_B = "21:2/7"  # another net: its flow files have other hex names
WAIT = 60.0  # seconds, the bound of every wait in this group

ANSI_BULLETIN = "ZARNLEAG.ANS"
PLAIN_BULLETIN = "ZARNLEAG.ASC"
NO_STANDINGS = "The league has no standings yet."


def free_port():
    """A loopback port nobody listens on now (the kernel's choice)."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(test, what, timeout=WAIT, step=0.05):
    """Polls `test` until it holds; fails naming `what` after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("waited %.0f s for %s" % (timeout, what))
        time.sleep(step)


def league_files(directory, suffix=".zkl"):
    try:
        return sorted(n for n in os.listdir(directory) if n.endswith(suffix))
    except FileNotFoundError:
        return []


class Scope:
    """What a harness call needs of a test, for calls made in setUpClass:
    the cleanups run when the class is done."""

    def __init__(self, cls):
        self.cls = cls

    def addCleanup(self, fn, *args, **kwargs):
        self.cls.addClassCleanup(fn, *args, **kwargs)


class Bbs:
    """One member BBS: the door's working directory and its mailer's
    outbound and inbounds under one root, a league.cfg and a binkd.cfg."""

    def __init__(self, scope, name, address, bbs_name):
        self.scope = scope
        self.name = name
        self.address = address
        self.bbs_name = bbs_name
        self.root = tempfile.mkdtemp(prefix="zarn-league-%s-" % name)
        scope.addCleanup(shutil.rmtree, self.root, True)
        work = WorkDir()
        self.door = os.path.join(self.root, "door")
        shutil.move(work.path, self.door)
        work.path = self.door
        self.work = work
        for d in ("outb", "inb", "inb-unsecure", "inb-partial"):
            os.mkdir(os.path.join(self.root, d))
        self.outbound = os.path.join(self.root, "outb")
        self.inbound = os.path.join(self.root, "inb")
        self.port = free_port()
        self.server = None
        self.public_key = None

    # -- the door's league commands -----------------------------------------
    def league(self, *args, wrapper=(), env=None, check=True):
        """`zarnkrow league ARGS` in the working directory: (status, stdout, stderr)."""
        e = harness.base_env(env)
        proc = subprocess.run(list(wrapper) + [harness.BINARY, "league"] + list(args), cwd=self.door,
                              env=e, stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
        if not wrapper:
            harness.check_sanitizers(proc.stderr, " (league %s at %s)" % (" ".join(args), self.name))
        if check and proc.returncode != 0:
            raise AssertionError("league %s at %s: status %d\n%s" % (
                " ".join(args), self.name, proc.returncode, proc.stderr.decode(errors="replace")))
        return proc.returncode, proc.stdout.decode("cp437"), proc.stderr.decode("cp437")

    def keygen(self):
        """The key pair: keygen needs no other line of league.cfg."""
        self.key_file = os.path.join(self.door, "league.key")
        self.work.write("league.cfg", "key %s\n" % self.key_file)
        _, out, _ = self.league("keygen")
        self.public_key = out.strip()
        self.check_key_mode()
        return self.public_key

    def check_key_mode(self):
        mode = os.stat(self.key_file).st_mode & 0o777
        if mode != 0o600:
            raise AssertionError("the key file has mode %o" % mode)

    def write_config(self, hub_address, hub_key=None, members=(), flavour="normal"):
        lines = ["# %s" % self.bbs_name,
                 "league %s" % LEAGUE,
                 "address %s" % self.address,
                 "bbs %s" % self.bbs_name,
                 "hub %s" % ("self" if hub_address == self.address else hub_address),
                 "outbound %s" % self.outbound,
                 "inbound %s" % self.inbound,
                 "key %s" % self.key_file,
                 "flavour %s" % flavour]
        if hub_key:
            lines.append("hub-key %s" % hub_key)
        for m in members:
            lines.append("member %s %s %s" % (m.address, m.public_key, m.bbs_name))
        self.work.write("league.cfg", "\n".join(lines) + "\n")

    # -- the mailer ----------------------------------------------------------
    def write_binkd(self, peers, address=None):
        """peers: (Bbs, password) of each BBS this one has a session with."""
        address = address or self.address
        lines = ["domain fidonet %s %d" % (self.outbound, ZONE),
                 "address %s@fidonet" % address,
                 'sysname "%s"' % self.bbs_name,
                 'sysop "Sysop"',
                 'location "Loopback"',
                 "nodeinfo 115200,TCP,BINKP",
                 "bindaddr 127.0.0.1",
                 "iport %d" % self.port,
                 "log %s" % os.path.join(self.root, "binkd.log"),
                 "loglevel 4",
                 "conlog 4",
                 "percents",
                 "inbound %s" % self.inbound,
                 "inbound-nonsecure %s" % os.path.join(self.root, "inb-unsecure"),
                 "temp-inbound %s" % os.path.join(self.root, "inb-partial")]
        for peer, password in peers:
            lines.append("node %s@fidonet 127.0.0.1:%d %s" % (peer.address, peer.port, password))
        self.binkd_cfg = os.path.join(self.root, "binkd.cfg")
        with open(self.binkd_cfg, "w") as f:
            f.write("\n".join(lines) + "\n")

    def start_server(self):
        """binkd's server in the foreground, until it listens."""
        log = open(os.path.join(self.root, "binkd-server.out"), "wb")
        self.server = subprocess.Popen([BINKD, "-s", self.binkd_cfg], cwd=self.root,
                                       stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                       start_new_session=True)
        log.close()
        self.scope.addCleanup(self.stop_server)
        logged = os.path.join(self.root, "binkd-server.out")

        def listening():
            if self.server.poll() is not None:
                raise AssertionError("binkd at %s ended (%d):\n%s" % (
                    self.name, self.server.returncode, open(logged, errors="replace").read()))
            with open(logged, "rb") as f:
                return b"listen on" in f.read()
        wait_until(listening, "binkd at %s to listen" % self.name)

    def stop_server(self):
        if self.server is not None and self.server.poll() is None:
            os.killpg(self.server.pid, signal.SIGKILL)
            self.server.wait(timeout=WAIT)

    def poll(self, hub):
        """One session with the hub: `binkd -p -P HUB cfg`, ended by binkd."""
        proc = subprocess.run([BINKD, "-p", "-P", "%s@fidonet" % hub.address, self.binkd_cfg],
                              cwd=self.root, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=WAIT)
        text = proc.stdout.decode(errors="replace") + proc.stderr.decode(errors="replace")
        if proc.returncode != 0 or "pwd protected session" not in text:
            raise AssertionError("%s's poll of the hub failed (%d):\n%s" % (self.name, proc.returncode, text))
        return text

    def queued_for(self, peer):
        """The lines of this BBS's flow files for `peer` (BSO: net and node
        in four hex digits each, the default zone's outbound)."""
        net, node = peer.address.split(":")[1].split("/")
        base = "%04x%04x." % (int(net), int(node))
        return [l for name, lines in self.flow_lines().items() if name.startswith(base) for l in lines]

    # -- the door's files ----------------------------------------------------
    def players(self):
        """(name, account) of every row of this month's player file."""
        return [(r[0], int(r[2])) for r in self.work.records("ZARN.dat")[1:] if r[0]]

    def bulletin(self, name=PLAIN_BULLETIN):
        return self.work.read(name).decode("cp437")

    def flow_lines(self):
        """Every line of every flow file of the outbound, by file name."""
        flows = {}
        for dirpath, _, names in os.walk(self.outbound):
            for n in names:
                if n[-4:] in (".flo", ".clo", ".hlo", ".dlo", ".ilo"):
                    with open(os.path.join(dirpath, n), "rb") as f:
                        flows[os.path.relpath(os.path.join(dirpath, n), self.outbound)] = [
                            l for l in f.read().decode().splitlines() if l.strip()]
        return flows


def this_month():
    return datetime.date.today().strftime("%m-%d-%Y")


def play_call(scope, bbs, name, game=False, account=None):
    """One whole call of `name` on `bbs`: the menu's quit saves the record;
    with `game`, a game ended at once first. With `account`, the caller
    played earlier this month and has that much; else a new player."""
    if account is not None:
        rows = bbs.work.records("ZARN.dat")
        if not rows[0][1]:
            rows[0][1] = this_month()  # as this month's first call made it
        rows.append([name, this_month(), " %d" % account])
        bbs.work.write("ZARN.dat", harness.player_file(tuple(rows[0]), [tuple(r) for r in rows[1:]]))
    bbs.work.write("DOOR.SYS", harness.door_sys(name=name))
    call = Call(scope, bbs.work, ["DOOR.SYS"])
    c = call.caller
    steps.to_menu(c, new_player=account is None)
    if game:
        steps.start_game(c)
        steps.to_score_question(c)
        c.send("N")
    else:
        c.send("4")
    c.expect(steps.CLOSING)
    status = call.wait()
    call.finish()
    if status != 0:
        raise AssertionError("the call of %s on %s ended with %d" % (name, bbs.name, status))


STANDING_ROW = re.compile(r"^\s*(\d+)\.\s+(.*?)\s{2,}(.*?)\s{2,}\$([0-9,]+)\s*$")


def standings(text):
    """(place, player, BBS, account) of every row of a plain league bulletin."""
    rows = []
    for line in text.splitlines():
        m = STANDING_ROW.match(line)
        if m:
            rows.append((int(m.group(1)), m.group(2), m.group(3), int(m.group(4).replace(",", ""))))
    return rows


class LeagueRound(unittest.TestCase):
    """One league, built and played once for the class."""

    @classmethod
    def setUpClass(cls):
        if not os.access(BINKD, os.X_OK):
            raise unittest.SkipTest("binkd is not installed (scripts/test.sh installs it)")
        scope = Scope(cls)
        cls.scope = scope
        cls.hub = Bbs(scope, "hub", HUB, "Hubbard Hall")
        cls.a = Bbs(scope, "a", NODE_A, "Able Node")
        cls.b = Bbs(scope, "b", NODE_B, "Baker Node")
        members = (cls.hub, cls.a, cls.b)
        for m in members:
            m.keygen()
        cls.hub.write_config(HUB, members=members, flavour="hold")
        cls.a.write_config(HUB, hub_key=cls.hub.public_key)
        cls.b.write_config(HUB, hub_key=cls.hub.public_key, flavour="crash")
        cls.hub.write_binkd([(cls.a, "pwAble"), (cls.b, "pwBaker")])
        cls.a.write_binkd([(cls.hub, "pwAble")])
        cls.b.write_binkd([(cls.hub, "pwBaker")])
        for m in members:
            m.start_server()

        # Calls on every BBS.
        play_call(scope, cls.hub, "Hilda Hub", game=True, account=2500)
        play_call(scope, cls.a, "Alan Able", account=1200)
        play_call(scope, cls.a, "Amy Able", game=True)
        play_call(scope, cls.b, "Boris Baker", account=3100)

        # Each sends; the nodes poll: their packets go up, the hub's (and its
        # member list) come down.
        for m in members:
            m.league("send")
        cls.flows_after_send = {m.name: m.flow_lines() for m in members}
        for node in (cls.a, cls.b):
            node.poll(cls.hub)
        wait_until(lambda: len(league_files(cls.hub.inbound)) >= 2, "both nodes' packets at the hub")
        cls.hub_before_toss = cls.snapshot(cls.hub)
        cls.hub_toss = cls.hub.league("toss")
        # The second polls fetch what the hub forwarded.
        for node in (cls.a, cls.b):
            node.poll(cls.hub)
            wait_until(lambda: not cls.hub.queued_for(node),
                       "the hub's outbound for %s to be sent" % node.name)
        cls.node_tosses = [node.league("toss") for node in (cls.a, cls.b)]
        # The round's outcome, kept: later tests play on in the same league.
        cls.round_players = {m.name: m.players() for m in members}
        cls.round_bulletins = {m.name: (m.bulletin(), m.work.read(ANSI_BULLETIN).decode("cp437"))
                               for m in members}
        cls.round_left = {m.name: (league_files(m.inbound),
                                   league_files(os.path.join(m.door, "league.bad"), ""),
                                   m.flow_lines()) for m in members}

    @classmethod
    def snapshot(cls, bbs):
        """A copy of the BBS's whole root, for runs that must start from here."""
        copy = tempfile.mkdtemp(prefix="zarn-league-snap-")
        cls.addClassCleanup(shutil.rmtree, copy, True)
        shutil.copytree(bbs.root, os.path.join(copy, "root"), symlinks=True,
                        ignore=shutil.ignore_patterns("*.bsy", "binkd*.out", "binkd.log"))
        return os.path.join(copy, "root")

    # -- helpers -------------------------------------------------------------
    def all_players(self):
        """(player, BBS name) of every row the round's three player files held."""
        return [(p, m.bbs_name) for m in (self.hub, self.a, self.b)
                for p, _ in self.round_players[m.name]]

    def assert_lists_everyone(self, text, where, players=None):
        """The plain bulletin's rows are every player of every member, with
        the BBS and the account, the best first, places shared by ties."""
        players = players or self.round_players
        expected = sorted(((-account, name, member.bbs_name) for member in (self.hub, self.a, self.b)
                           for name, account in players[member.name]))
        rows = standings(text)
        self.assertEqual([(-a, n, b) for _, n, b, a in rows], expected, "at %s:\n%s" % (where, text))
        for i, (place, _, _, account) in enumerate(rows):
            if i and account == rows[i - 1][3]:
                self.assertEqual(place, rows[i - 1][0], text)
            else:
                self.assertEqual(place, i + 1, text)

    # -- the round -----------------------------------------------------------
    def test_every_member_lists_every_player_of_all_three(self):
        self.assertEqual(len(self.all_players()), 4)
        for m in (self.hub, self.a, self.b):
            with self.subTest(member=m.name):
                plain, ansi = self.round_bulletins[m.name]
                self.assert_lists_everyone(plain, m.name)
                for name, _ in self.all_players():
                    self.assertIn(name, ansi)
                # Everything in the inbound was dealt with, nothing refused,
                # nothing left queued once the polls were done.
                inbound, refused, flows = self.round_left[m.name]
                self.assertEqual(inbound, [])
                self.assertEqual(refused, [])
                if m is not self.hub:
                    self.assertEqual({k: v for k, v in flows.items() if v}, {})
        for _, _, err in [self.hub_toss] + self.node_tosses:
            self.assertNotIn("refused", err.lower(), err)

    def test_send_queues_in_bso_form_for_the_mailer(self):
        # Net and node in four hex digits each; the flavour's letter.
        expected = {"hub": ["00010065.hlo", "00020007.hlo"], "a": ["00010064.flo"], "b": ["00010064.clo"]}
        for m in (self.hub, self.a, self.b):
            with self.subTest(member=m.name):
                flows = {k: v for k, v in self.flows_after_send[m.name].items() if v}
                self.assertEqual(sorted(flows), expected[m.name], flows)
                for lines in flows.values():
                    for line in lines:
                        # "Delete after sending", the full path of a packet of league.out/.
                        self.assertTrue(line.startswith("^" + os.path.join(m.door, "league.out") + "/"), line)
                        self.assertTrue(line.endswith(".zkl"), line)
        _, listing, _ = self.hub.league("status")
        for m in (self.hub, self.a, self.b):
            self.assertIn(m.address, listing)

    def test_a_rogue_with_a_members_address_is_refused_at_the_hub(self):
        rogue = Bbs(self.scope, "rogue", NODE_A, "Rogue Node")
        rogue.keygen()
        rogue.write_config(HUB, hub_key=self.hub.public_key)
        # It knows Able's session password: its packet reaches the secure inbound.
        rogue.write_binkd([(self.hub, "pwAble")])
        rogue.work.write("ZARN.dat", harness.player_file(("", "", ""), [
            ("Rex Rogue", datetime.date.today().strftime("%m-%d-%Y"), " 99999")]))
        rogue.league("send")
        before = (self.hub.bulletin(), self.hub.work.read(ANSI_BULLETIN))
        rogue.poll(self.hub)
        wait_until(lambda: league_files(self.hub.inbound), "the rogue's packet at the hub")
        sent = league_files(self.hub.inbound)
        status, _, err = self.hub.league("toss", check=False)
        self.assertEqual(status, 0, err)
        bad = league_files(os.path.join(self.hub.door, "league.bad"), "")
        self.assertEqual(sorted(bad), sent)
        lines = [l for l in err.splitlines() if sent[0] in l]
        self.assertEqual(len(lines), 1, err)
        self.assertIn(NODE_A, lines[0])
        self.assertEqual((self.hub.bulletin(), self.hub.work.read(ANSI_BULLETIN)), before)
        self.assertNotIn("Rex Rogue", self.hub.bulletin())
        self.assertEqual(league_files(self.hub.inbound), [])

    def test_a_flow_file_the_mailer_holds_is_left_alone(self):
        a = self.a
        play_call(self.scope, a, "Arno Able")  # new rows, so there is a packet to send
        flag = os.path.join(a.outbound, "00010064.bsy")  # binkd's mark of a session with the hub
        with open(flag, "w") as f:
            f.write("%d\n" % os.getpid())
        self.addCleanup(lambda: os.path.exists(flag) and os.remove(flag))
        before = a.flow_lines()
        held = len(league_files(os.path.join(a.door, "league.out")))
        status, _, err = a.league("send", check=False)
        self.assertEqual(status, 0, err)
        self.assertEqual(len([l for l in err.splitlines() if l.strip()]), 1, err)
        self.assertEqual(a.flow_lines(), before)
        # The packet waits in league.out/ for a later run.
        self.assertEqual(len(league_files(os.path.join(a.door, "league.out"))), held + 1)
        self.assertTrue(os.path.exists(flag))

    def test_a_toss_killed_anywhere_then_run_again_gives_the_same_result(self):
        def fresh(tag):
            """The hub as it stood before its toss, in a directory of its own,
            its configuration and flow files pointing there."""
            top = tempfile.mkdtemp(prefix="zarn-league-kill-%s-" % tag)
            self.addCleanup(shutil.rmtree, top, True)
            root = os.path.join(top, "root")
            shutil.copytree(self.hub_before_toss, root, symlinks=True)
            for dirpath, _, names in os.walk(root):
                for n in names:
                    p = os.path.join(dirpath, n)
                    if n == "league.cfg" or n[-4:] in (".flo", ".clo", ".hlo"):
                        with open(p, "rb") as f:
                            data = f.read()
                        with open(p, "wb") as f:
                            f.write(data.replace(self.hub.root.encode(), root.encode()))
            return root

        def toss(root, wrapper=(), env=None):
            proc = subprocess.run(list(wrapper) + [harness.BINARY, "league", "toss"],
                                  cwd=os.path.join(root, "door"), env=harness.base_env(env),
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
            if not wrapper:
                harness.check_sanitizers(proc.stderr, " (league toss)")
            return proc

        def outcome(root):
            """What a toss leaves, wherever its root is: the bulletins, for
            each flow file the bytes of the packets it queues, the packets
            left in the inbound and the refused ones."""
            door = os.path.join(root, "door")
            with open(os.path.join(door, PLAIN_BULLETIN), "rb") as f:
                plain = f.read()
            with open(os.path.join(door, ANSI_BULLETIN), "rb") as f:
                ansi = f.read()
            queued = {}
            for dirpath, _, names in os.walk(os.path.join(root, "outb")):
                for n in sorted(names):
                    if n[-4:] not in (".flo", ".clo", ".hlo"):
                        continue
                    packets = []
                    with open(os.path.join(dirpath, n)) as f:
                        for line in f.read().splitlines():
                            if not line.strip():
                                continue
                            path = line.lstrip("^#~")
                            self.assertTrue(path.startswith(root), line)
                            with open(path, "rb") as pf:
                                packets.append(pf.read())
                    # No packet is queued twice for one member.
                    self.assertEqual(len(packets), len(set(packets)), "%s queues a packet twice" % n)
                    queued[n] = sorted(packets)
            return (plain, ansi, queued, league_files(os.path.join(root, "inb")),
                    league_files(os.path.join(door, "league.bad"), ""))

        reference_root = fresh("reference")
        proc = toss(reference_root)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        reference = outcome(reference_root)
        self.assertEqual(reference[3], [])  # the inbound dealt with
        for name, _ in self.all_players():
            self.assertIn(name.encode("cp437"), reference[0])

        # The calls that change files, in the order one toss makes them.
        # The calls that change files, in the order one whole toss makes them.
        calls = "rename,renameat,renameat2,unlink,unlinkat,fsync,fdatasync,link,linkat,ftruncate"
        trace_root = fresh("trace")
        trace = os.path.join(trace_root, "trace.txt")
        # LeakSanitizer cannot run under a tracer; the runs after a kill check leaks.
        no_leaks = {"ASAN_OPTIONS": "detect_leaks=0"}
        proc = toss(trace_root, ["strace", "-f", "-qq", "-o", trace, "-e", "trace=" + calls], no_leaks)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        # strace counts each system call on its own: the Nth call of the
        # toss is the kth of its name.
        sequence = []
        seen = {}
        with open(trace) as f:
            for line in f:
                m = re.match(r"^(\d+)\s+(\w+)\(", line)
                if m:
                    seen[m.group(2)] = seen.get(m.group(2), 0) + 1
                    sequence.append((m.group(2), seen[m.group(2)], line.strip()))
        count = len(sequence)
        self.assertGreater(count, 2)
        points = sorted(set([0, 1, 2, count - 2, count - 1] +
                            [i * (count - 1) // 11 for i in range(12)]))
        for n in points:
            name, k, what = sequence[n]
            with self.subTest(kill_before=what, call=n + 1, of=count):
                root = fresh("at%d" % n)
                proc = toss(root, ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + calls,
                                   "-e", "inject=%s:signal=SIGKILL:when=%d" % (name, k)], no_leaks)
                self.assertNotEqual(proc.returncode, 0, "the toss was not killed")
                again = toss(root)
                self.assertEqual(again.returncode, 0, again.stderr)
                self.assertEqual(outcome(root), reference)

    def test_a_call_played_while_toss_runs_loses_nothing(self):
        hub, b = self.hub, self.b
        # A new packet from Baker waits at the hub, so the first of the
        # tosses below has work to do.
        play_call(self.scope, b, "Bella Baker")
        b.league("send")
        b.poll(hub)
        wait_until(lambda: league_files(hub.inbound), "Baker's new packet at the hub")
        hub.work.write("DOOR.SYS", harness.door_sys(name="Carla Concurrent"))
        call = Call(self, hub.work, ["DOOR.SYS"])
        c = call.caller
        steps.to_menu(c, new_player=True)
        steps.start_game(c)
        # Tosses, one after the other, for as long as the call lasts; the
        # call ends its game and writes its record meanwhile.
        results = []
        stop = threading.Event()

        def tossing():
            while not stop.is_set() or len(results) < 2:
                results.append(hub.league("toss", check=False))

        worker = threading.Thread(target=tossing)
        worker.start()
        try:
            wait_until(lambda: results, "a toss during the call")
            steps.to_score_question(c)
            c.send("N")
            c.expect(steps.CLOSING)
            self.assertEqual(call.wait(), 0)
        finally:
            stop.set()
            worker.join(WAIT)
        self.assertFalse(worker.is_alive())
        for status, _, err in results:
            self.assertEqual(status, 0, err)
        # The call's record is in the player file, beside the hub's first player.
        names = [p for p, _ in hub.players()]
        self.assertIn("Carla Concurrent", names)
        self.assertIn("Hilda Hub", names)
        # The toss took Baker's packet: Bella is in the standings.
        self.assertEqual(league_files(hub.inbound), [])
        self.assertIn("Bella Baker", hub.bulletin())
        # The hub's next send (and toss) takes the call's row into its own standings.
        hub.league("send")
        hub.league("toss")
        players = dict(self.round_players)
        players["hub"] = hub.players()
        players["b"] = b.players()
        self.assert_lists_everyone(hub.bulletin(), "the hub after its send", players)

    def test_the_door_entry_shows_a_members_standings(self):
        node = self.a
        players = node.work.read("ZARN.dat")
        node.work.write("DOOR.SYS", harness.door_sys(name="Alan Able"))
        call = Call(self, node.work, ["--league", "DOOR.SYS"])
        c = call.caller
        ansi = node.work.read(ANSI_BULLETIN)
        c.expect(steps.ENTER_PROMPT)
        self.assertIn(ansi, bytes(c.raw))
        c.send("\r")
        c.expect(steps.CLOSING + "The Sample Board")
        self.assertEqual(call.wait(), 0)
        self.assertEqual(node.work.read("ZARN.dat"), players)


class LeagueDoorEntry(unittest.TestCase):
    """`zarnkrow --league DROPFILE` alone, with bulletins of its own: no
    mailer needed."""

    ANSI = (b"\x1b[2J\x1b[1;33m   LEAGUE TOP 10\r\n\x1b[37m 1. Winnie Winner   Far BBS   $9,000\r\n"
            b"\x1b[0m")
    PLAIN = b"   LEAGUE TOP 10\r\n 1. Winnie Winner   Far BBS   $9,000\r\n"

    def setUp(self):
        self.work = WorkDir()
        self.addCleanup(self.work.cleanup)
        self.players = self.work.read("ZARN.dat")

    def view(self, graphics="GR", **kw):
        self.work.write("DOOR.SYS", harness.door_sys(name="Vera Viewer", graphics=graphics))
        return Call(self, self.work, ["--league", "DOOR.SYS"], **kw)

    def assert_untouched(self):
        self.assertEqual(self.work.read("ZARN.dat"), self.players)
        self.assertFalse(self.work.exists("ZARNSCOR.ANS"))
        self.assertFalse(self.work.exists("ZARN.Err"))

    def test_each_terminal_gets_its_bulletin(self):
        cases = [("GR", True, self.ANSI), ("NG", True, self.PLAIN), ("GR", False, self.PLAIN)]
        for graphics, with_ansi, shown in cases:
            with self.subTest(graphics=graphics, ansi_file=with_ansi):
                if with_ansi:
                    self.work.write(ANSI_BULLETIN, self.ANSI)
                elif self.work.exists(ANSI_BULLETIN):
                    self.work.remove(ANSI_BULLETIN)
                self.work.write(PLAIN_BULLETIN, self.PLAIN)
                call = self.view(graphics)
                c = call.caller
                c.expect(steps.ENTER_PROMPT)
                self.assertIn(shown, bytes(c.raw))
                if graphics == "NG":
                    self.assertNotIn(b"\x1b", bytes(c.raw))
                c.send("\r")
                c.expect(steps.CLOSING + "The Sample Board")
                self.assertEqual(call.wait(), 0)
                self.assert_untouched()

    def test_no_standings_yet(self):
        call = self.view()
        c = call.caller
        c.expect(NO_STANDINGS)
        c.expect(steps.ENTER_PROMPT)
        c.send("\r")
        c.expect(steps.CLOSING)
        self.assertEqual(call.wait(), 0)
        self.assert_untouched()

    def test_the_monitor_lists_it(self):
        self.work.write(ANSI_BULLETIN, self.ANSI)
        call = self.view()
        c = call.caller
        c.expect(steps.ENTER_PROMPT)
        listing = subprocess.run([harness.BINARY, "--monitor"], cwd="/", capture_output=True, timeout=30,
                                 env=harness.base_env({"ZARN_RUN_DIR": self.work.file("run")}))
        harness.check_sanitizers(listing.stderr, " in the monitor")
        self.assertEqual(listing.stdout.decode().splitlines()[1].split(),
                         ["1", "Vera", "Viewer", "60", "league", "cp437"])
        c.send("\r")
        self.assertEqual(call.wait(), 0)
        self.assert_untouched()

    def test_the_time_limit_ends_it(self):
        # Three minutes in the drop file leave the game's clock one; at sixty
        # times the real rate it runs out in a second.
        self.work.write(PLAIN_BULLETIN, self.PLAIN)
        self.work.write("DOOR.SYS", harness.door_sys(name="Vera Viewer", minutes=3))
        call = Call(self, self.work, ["--league", "DOOR.SYS"], faketime=steps.fake_start("10:00:00", 60))
        c = call.caller
        c.expect("Winnie Winner")
        c.expect("Time Limit has been Exceeded!")
        c.expect(steps.ENTER_PROMPT)
        c.send("\r")
        c.expect(steps.CLOSING)
        self.assertEqual(call.wait(), 0)
        self.assert_untouched()

    def test_the_console_mirrors_it_and_the_caller_may_hang_up(self):
        self.work.write(PLAIN_BULLETIN, self.PLAIN)
        call = self.view("NG", console=True)
        call.console.wait_for("Winnie Winner")
        call.caller.expect(steps.ENTER_PROMPT)
        call.caller.hang_up()
        self.assertEqual(call.wait(), 0)
        self.assert_untouched()


if __name__ == "__main__":
    unittest.main()
