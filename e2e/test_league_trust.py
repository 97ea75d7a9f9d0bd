"""What a league member takes on another's word, with the real door and the
real binkd (the fixtures of test_league): a hub that puts its own key on a
member's line and signs scores as that member is refused by its own pins and,
its pins wiped, by every node; a member that gives its packets another BBS's
name is shown under the member list's name; a node whose league.dat was
deleted gets the member list and every member's packet back in one round; a
member's rekey travels through the hub and every member moves its pin.

Each case builds its own league of a hub and two nodes on loopback ports.
"""
import datetime
import hashlib
import os
import shutil
import unittest

import harness
import test_league as league

HUB, NODE_A, NODE_B = league.HUB, league.NODE_A, league.NODE_B


def fingerprint(public_key_hex):
    """A key's fingerprint as the door prints it: 16 bytes of BLAKE2b of the
    key, in groups of four hex digits."""
    digest = hashlib.blake2b(bytes.fromhex(public_key_hex), digest_size=16).hexdigest()
    return ":".join(digest[i:i + 4] for i in range(0, len(digest), 4))


def today():
    return datetime.date.today().strftime("%m-%d-%Y")


class TrustRound(unittest.TestCase):
    """A hub and two nodes, every packet carried by binkd polls."""

    @classmethod
    def setUpClass(cls):
        if not os.access(league.BINKD, os.X_OK):
            raise unittest.SkipTest("binkd is not installed (scripts/test.sh installs it)")
        scope = league.Scope(cls)
        cls.scope = scope
        cls.hub = league.Bbs(scope, "hub", HUB, "Hubbard Hall")
        cls.a = league.Bbs(scope, "a", NODE_A, "Able Node")
        cls.b = league.Bbs(scope, "b", NODE_B, "Baker Node")
        cls.members = (cls.hub, cls.a, cls.b)
        for m in cls.members:
            m.keygen()
        cls.hub.write_config(HUB, members=cls.members, flavour="hold")
        for node in (cls.a, cls.b):
            node.write_config(HUB, hub_key=cls.hub.public_key)
        cls.hub.write_binkd([(cls.a, "pwAble"), (cls.b, "pwBaker")])
        cls.a.write_binkd([(cls.hub, "pwAble")])
        cls.b.write_binkd([(cls.hub, "pwBaker")])
        for m in cls.members:
            m.start_server()
        cls.scores(cls.hub, [("Hilda Hub", 2500)])
        cls.scores(cls.a, [("Alan Able", 1200)])
        cls.scores(cls.b, [("Boris Baker", 3100)])
        cls.round()

    @staticmethod
    def scores(bbs, rows):
        bbs.work.write("ZARN.dat", harness.player_file(("", "", ""), [(n, today(), " %d" % s) for n, s in rows]))

    @classmethod
    def round(cls, senders=None):
        """The senders send, the nodes poll, the hub tosses, the nodes poll
        again and toss: the stderr of each toss, by BBS."""
        for m in senders if senders is not None else cls.members:
            m.league("send")
        for node in (cls.a, cls.b):
            node.poll(cls.hub)
        errs = {"hub": cls.hub.league("toss")[2]}
        for node in (cls.a, cls.b):
            node.poll(cls.hub)
            league.wait_until(lambda: not cls.hub.queued_for(node), "the hub's outbound for %s to be sent" % node.name)
            errs[node.name] = node.league("toss")[2]
        return errs

    def refused(self, bbs):
        return league.league_files(os.path.join(bbs.door, "league.bad"), "")

    def rows(self, bbs):
        return league.standings(bbs.bulletin())


class HubForgery(TrustRound):
    def test_a_hub_signing_as_a_member_is_refused_by_its_pins_and_by_every_node(self):
        hub, a, b = self.hub, self.a, self.b
        # The hub's sysop gives Able the hub's own key ...
        hub.write_config(HUB, members=self.members, flavour="hold")
        cfg = hub.work.read("league.cfg").decode().replace(
            "member %s %s" % (NODE_A, a.public_key), "member %s %s" % (NODE_A, hub.public_key))
        hub.work.write("league.cfg", cfg)
        # ... and signs scores "from" Able: a working directory with Able's
        # address and the hub's key file.
        forger = league.Bbs(self.scope, "forger", NODE_A, "Able Node")
        forger.key_file = hub.key_file
        forger.write_config(HUB, hub_key=hub.public_key)
        self.scores(forger, [("Mallory Forged", 999999)])
        forger.league("send")
        (forged,) = league.league_files(os.path.join(forger.door, "league.out"))
        forged_bytes = open(os.path.join(forger.door, "league.out", forged), "rb").read()
        with open(os.path.join(hub.inbound, "forged.zkl"), "wb") as f:
            f.write(forged_bytes)
        status, _, err = hub.league("toss", check=False)
        self.assertEqual(status, 0, err)
        pinned = "pinned %s, offered %s" % (fingerprint(a.public_key), fingerprint(hub.public_key))
        self.assertIn("the `member` line of %s has another key (%s" % (NODE_A, pinned), err)
        self.assertIn("forged.zkl from %s: refused: not signed by the member's key" % NODE_A, err)
        self.assertNotIn("Mallory", hub.bulletin())

        # The hub's pins wiped: it takes and forwards the forgery with a new
        # list; each node refuses that list whole, and the forged scores.
        os.remove(os.path.join(hub.door, "league.pins"))
        with open(os.path.join(hub.inbound, "forged.zkl"), "wb") as f:
            f.write(forged_bytes)
        hub.league("toss")
        self.assertIn("Mallory", hub.bulletin())
        b.poll(hub)
        league.wait_until(lambda: not hub.queued_for(b), "the hub's outbound for b to be sent")
        status, _, err = b.league("toss", check=False)
        self.assertEqual(status, 0, err)
        lines = [l for l in err.splitlines() if "the member list gives" in l]
        self.assertEqual(len(lines), 1, err)
        self.assertIn("%s has another key (%s" % (NODE_A, pinned), lines[0])
        self.assertIn("refused: not signed by the member's key", err)
        self.assertEqual(len(self.refused(b)), 2, err)
        self.assertNotIn("Mallory", b.bulletin())
        self.assertIn(("Alan Able", "Able Node"), [(r[1], r[2]) for r in self.rows(b)])
        # trust at the node shows both fingerprints.
        _, out, _ = b.league("trust", NODE_A)
        self.assertIn("%s pinned:  %s" % (NODE_A, fingerprint(a.public_key)), out)
        self.assertIn("%s offered: %s" % (NODE_A, fingerprint(hub.public_key)), out)


class MemberRename(TrustRound):
    def test_a_member_shows_under_the_lists_name_never_its_packets(self):
        a, b = self.a, self.b
        a.bbs_name = "Hubbard Hall"  # Able's packets now say they are the hub's
        a.write_config(HUB, hub_key=self.hub.public_key)
        a.bbs_name = "Able Node"
        self.scores(a, [("Alan Able", 1200), ("Anna Able", 4000)])
        self.round(senders=(a,))
        for m in self.members:
            with self.subTest(member=m.name):
                rows = {r[1]: r[2] for r in self.rows(m)}
                self.assertEqual(rows.get("Anna Able"), "Able Node", m.bulletin())
                self.assertEqual(rows.get("Alan Able"), "Able Node", m.bulletin())
                self.assertEqual(rows.get("Hilda Hub"), "Hubbard Hall", m.bulletin())


class Rekey(TrustRound):
    def test_a_rekey_travels_through_the_hub_and_every_pin_moves(self):
        a, b = self.a, self.b
        _, out, err = a.league("rekey")
        new_key = out.strip()
        self.assertEqual(len(new_key), 64, out)
        self.assertNotEqual(new_key, a.public_key)
        self.assertIn("signed by the old key %s, is queued for the hub" % fingerprint(a.public_key), err)
        self.assertTrue(os.path.exists(a.key_file + ".old"))
        self.scores(a, [("Alan Able", 7700)])
        errs = self.round(senders=(a,))
        for name in ("hub", "b"):
            self.assertIn("%s changed its key, signed by the old one: %s is now %s" % (
                NODE_A, fingerprint(a.public_key), fingerprint(new_key)), errs[name])
            self.assertNotIn("refused", errs[name])
        self.assertIn(("Alan Able", 7700), [(r[1], r[3]) for r in self.rows(b)])
        self.assertEqual(self.refused(b), [])
        # The change went with the poll: Able's toss let KEY.old go.
        self.assertIn("removed: the change to the new key was sent", errs["a"])
        self.assertFalse(os.path.exists(a.key_file + ".old"))
        _, listing, _ = b.league("status")
        self.assertIn(fingerprint(new_key), listing)


class LostLeagueDat(TrustRound):
    def test_a_node_that_lost_league_dat_recovers_in_one_round(self):
        a = self.a
        # Able's packet shows the list it holds now.
        self.scores(a, [("Alan Able", 1300)])
        self.round(senders=(a,))
        os.remove(os.path.join(a.door, "league.dat"))
        errs = self.round(senders=(a,))
        self.assertIn("%s holds no member list; list " % NODE_A, errs["hub"])
        self.assertNotIn("no member list from the hub yet", errs["a"])
        players = sorted(r[1] for r in self.rows(a))
        self.assertEqual(players, ["Alan Able", "Boris Baker", "Hilda Hub"], a.bulletin())
        self.assertEqual(self.refused(a), [])


if __name__ == "__main__":
    unittest.main()
