"""Every end of a call that needs no clock and no sysop: the caller's own
ends, the carrier, the BBS's hang-up signal, the error trap, no room and
the ASCII refusal. Clock-driven ends are in test_clock, the sysop's in
test_sysop."""
import datetime
import os
import re
import shutil
import signal
import time
import unittest

import harness
import steps
from harness import Call, WorkDir


def this_month(day):
    d = datetime.date.today()
    return "%02d-%02d-%04d" % (d.month, day, d.year)


def returning_players(extra=()):
    """A player file of this month with Joe Caller in it (account 1000)."""
    return harness.player_file(("Ann Winner", this_month(1), " 2500"),
                               [("Bob Second", this_month(1), " 3000"),
                                ("Joe Caller", this_month(1), " 1000")] + list(extra))


class EndsBase(unittest.TestCase):
    def setUp(self):
        self.work = WorkDir()
        self.addCleanup(self.work.cleanup)
        self.work.write("ZARN.dat", returning_players())
        self.work.write("DOOR.SYS", harness.door_sys(name="Joe Caller"))
        self.players_before = self.work.read("ZARN.dat")

    def call(self, **kw):
        return Call(self, self.work, ["DOOR.SYS"], **kw)

    def joe(self):
        rows = [r for r in self.work.records("ZARN.dat") if r[0] == "Joe Caller"]
        self.assertEqual(len(rows), 1, self.work.read("ZARN.dat"))
        return rows[0]

    def assert_saved(self, score):
        name, date, text = self.joe()
        self.assertIn(date, harness.today_dates())
        self.assertEqual(text, " %d" % score)

    def assert_logged(self, end, accounts="1000 -> 1000", **kw):
        return harness.assert_logged(self, self.work, end, accounts, **kw)

    def assert_untouched(self):
        self.assertEqual(self.work.read("ZARN.dat"), self.players_before)
        self.assertFalse(self.work.exists("ZARNSCOR.ANS"))
        self.assertFalse(self.work.exists("ZARNSCOR.ASC"))

    def win_some(self, caller):
        """Plays from the title into a game and removes some cards; returns
        the account the table then shows (Joe starts with 1000)."""
        steps.to_menu(caller)
        steps.start_game(caller)
        removed, _ = steps.remove_some(caller, wanted=2)
        self.assertGreater(removed, 0)
        return self.account_on_table(caller, 1000 + 10 * removed)

    def account_on_table(self, caller, expected):
        """Waits until the table shows the account `expected` (the payment
        for a removed card follows its redraw)."""
        def shown(cl):
            text = cl.screen().line(8, 21, 12).strip().replace("$", "").replace(",", "")
            return text.isdigit() and int(text) == expected
        caller.wait_for(shown, what="the account %d" % expected)
        return expected


class CallerEnds(EndsBase):
    def test_menu_quit_saves_and_never_asks_for_the_scores(self):
        call = self.call()
        steps.to_menu(call.caller)
        call.caller.send("4")
        call.caller.expect("Updating Records...")
        call.caller.expect(steps.CLOSING + "The Sample Board, Springfield")
        call.caller.expect("Please Wait...")
        self.assertEqual(call.wait(), 0)
        self.assertNotIn(b"Do you wish", call.caller.text)
        self.assert_saved(1000)
        self.assertTrue(self.work.exists("ZARNSCOR.ANS"))
        self.assert_logged("menu quit")

    def test_games_done_and_no_score_list(self):
        call = self.call()
        c = call.caller
        account = self.win_some(c)
        c.send("D")
        c.expect(steps.PLAY_AGAIN)
        c.send("N")
        c.expect("Updating Records...")
        c.expect(steps.SCORE_QUESTION)
        c.send("N")
        c.expect("See you tomorrow...")
        c.expect(steps.CLOSING)
        self.assertEqual(call.wait(), 0)
        self.assertNotIn(b"ZARN KROW SCORES", c.text)
        self.assert_saved(account)
        self.assert_logged("end of play", "1000 -> %d" % account)

    def test_play_again_then_done(self):
        call = self.call()
        c = call.caller
        steps.to_menu(c)
        steps.start_game(c)
        c.send("D")
        c.expect(steps.PLAY_AGAIN)
        c.send("Y")
        c.expect("SHUFFLING THE CARDS!")
        c.expect("Games Remaining = 4")
        c.send("d")
        c.expect(steps.PLAY_AGAIN)
        c.send("n")
        c.expect(steps.SCORE_QUESTION)
        c.send("\r")  # anything but N shows the list
        c.expect("ZARN KROW SCORES")
        c.expect(steps.ENTER_PROMPT)
        c.send("\r")
        c.expect(steps.CLOSING)
        self.assertEqual(call.wait(), 0)
        self.assert_saved(1000)


class CarrierEnds(EndsBase):
    def test_carrier_lost_at_a_prompt_saves_the_account_and_date(self):
        call = self.call()
        c = call.caller
        c.expect(steps.ENTER_PROMPT)
        c.send("\r")
        c.expect("YOUR GAME STATISTICS")
        c.expect(steps.ENTER_PROMPT)
        c.hang_up()
        self.assertEqual(call.wait(), 0)
        self.assert_saved(1000)
        self.assertTrue(self.work.exists("ZARNSCOR.ASC"))

    def test_carrier_lost_during_a_game_keeps_the_winnings(self):
        call = self.call()
        c = call.caller
        account = self.win_some(c)
        c.hang_up()
        self.assertEqual(call.wait(), 0)
        self.assert_saved(account)
        self.assert_logged("carrier lost", "1000 -> %d" % account)

    def test_carrier_lost_at_the_score_question(self):
        call = self.call()
        c = call.caller
        steps.to_menu(c)
        steps.start_game(c)
        steps.to_score_question(c)
        # The records are written once before the question; the exit
        # sequence that the lost carrier starts writes them again.
        self.assertIn(self.joe()[1], harness.today_dates())
        self.work.remove("ZARNSCOR.ASC")
        c.hang_up()
        self.assertEqual(call.wait(), 0)
        self.assert_saved(1000)
        self.assertTrue(self.work.exists("ZARNSCOR.ASC"))

    def test_carrier_lost_while_the_score_list_waits(self):
        call = self.call()
        c = call.caller
        steps.to_menu(c)
        steps.start_game(c)
        steps.to_score_question(c)
        c.send("Y")
        c.expect("ZARN KROW SCORES")
        c.expect(steps.ENTER_PROMPT)
        c.hang_up()
        self.assertEqual(call.wait(), 0)
        self.assert_saved(1000)

    def test_carrier_gone_before_the_game_starts_touches_nothing(self):
        call = self.call(caller_first=lambda sock: sock.close())
        self.assertEqual(call.wait(), 0)
        self.assert_untouched()
        self.assert_logged("carrier lost", "- -> -")

    def test_hang_up_signals_from_the_bbs_end_the_call_as_a_lost_carrier(self):
        for sig in (signal.SIGHUP, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                self.work.write("ZARN.dat", self.players_before)
                call = self.call()
                steps.to_menu(call.caller)
                started = time.monotonic()
                call.signal(sig)
                # Well before a BBS would follow up with SIGKILL.
                self.assertEqual(call.wait(timeout=10), 0)
                self.assertLess(time.monotonic() - started, 1.0)
                self.assert_saved(1000)
                self.assert_logged("carrier lost", calls=1 + (sig == signal.SIGTERM))


class GameErrors(EndsBase):
    def test_error_trap_logs_and_leaves_the_player_file(self):
        self.work.remove("ZARN.txt")
        for n in (1, 2):
            call = self.call()
            c = call.caller
            steps.to_menu(c)
            c.send("3")
            c.expect("File not foundPlease notify SYSOP, Program failure in ZARN KROW!Error  53")
            c.expect(steps.CLOSING + "The Sample Board, Springfield")
            self.assertEqual(call.wait(), 3)
            self.assertEqual(call.stderr(),
                             b"zarnkrow: error 53: ZARN.txt: No such file or directory\n")
            self.assertNotIn(b"Updating Records", c.text)
            self.assert_untouched()
            self.assert_logged("run-time error", calls=n)
            log = self.work.read("ZARN.Err")
            lines = log.split(b"\r\n")
            self.assertEqual(lines[-1], b"")
            self.assertEqual(len(lines) - 1, n)
            for line in lines[:-1]:
                m = re.fullmatch(rb"ZARN KROW! ERROR 53 on (\d\d-\d\d-\d{4}) at "
                                 rb"\d\d:\d\d:\d\d", line)
                self.assertIsNotNone(m, line)
                self.assertIn(m.group(1).decode(), harness.today_dates())

    def test_each_run_time_error_names_its_file_on_standard_error(self):
        cfg = "The Sample Board, Springfield\r\nreserved\r\nreserved\r\n%s\r\n%s\r\n"
        # (what, file to remove, files to write, the caller's keys after the
        # title, the lines on standard error)
        cases = [
            ("no configuration", "ZARN.CFG", {}, None,
             [b"zarnkrow: error 53: ZARN.CFG: No such file or directory"]),
            ("no champion file", "champion.txt", {}, None,
             [b"zarnkrow: error 53: champion.txt: No such file or directory"]),
            ("no player file", "ZARN.dat", {}, None,
             [b"zarnkrow: error 53: ZARN.dat: No such file or directory"]),
            ("no instructions", "ZARN.txt", {}, "3",
             [b"zarnkrow: error 53: ZARN.txt: No such file or directory"]),
            ("a configuration of four lines", None,
             {"ZARN.CFG": "Board\r\nreserved\r\nreserved\r\nZARNSCOR.ANS\r\n"}, None,
             [b"zarnkrow: error 62: ZARN.CFG: input past end of file (the file is too short)"]),
            ("a bulletin in a folder that is not there", None,
             {"ZARN.CFG": cfg % ("ZARNSCOR.ANS", "/nonexistent/ZARNSCOR.ASC")}, "4",
             [b"zarnkrow: error 53: /nonexistent/ZARNSCOR.ASC: No such file or directory"]),
            ("an empty bulletin name", None, {"ZARN.CFG": cfg % ("", "ZARNSCOR.ASC")}, "4",
             [b"zarnkrow: error 64: (an empty bulletin name in ZARN.CFG): bad file name"]),
        ]
        for what, gone, files, keys, lines in cases:
            with self.subTest(what):
                work = WorkDir()
                self.addCleanup(work.cleanup)
                work.write("ZARN.dat", self.players_before)
                work.write("DOOR.SYS", harness.door_sys(name="Joe Caller"))
                if gone:
                    work.remove(gone)
                for name, data in files.items():
                    work.write(name, data)
                call = Call(self, work, ["DOOR.SYS"])
                c = call.caller
                if keys is not None:
                    steps.to_menu(c)
                    c.send(keys)
                c.expect("Please notify SYSOP, Program failure in ZARN KROW!")
                self.assertEqual(call.wait(), 3)
                self.assertEqual(call.stderr(), b"".join(l + b"\n" for l in lines))
                self.assertTrue(work.exists("ZARN.Err"))

    def test_a_read_only_working_directory_names_each_file_it_could_not_write(self):
        # Root writes wherever it likes: the door runs as nobody here.
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to run the door as another user")
        work = self.work
        os.chmod(work.path, 0o555)
        self.addCleanup(os.chmod, work.path, 0o700)
        call = self.call(as_user=harness.NOBODY)
        c = call.caller
        steps.to_menu(c)
        c.send("4")
        c.expect("Permission deniedPlease notify SYSOP, Program failure in ZARN KROW!Error  70")
        c.expect(steps.CLOSING + "The Sample Board, Springfield")
        self.assertEqual(call.wait(), 3)
        # The sysop monitor's run directory cannot be made there either.
        self.assertEqual(call.stderr(), b"zarnkrow: no sysop monitor for this call: run: Permission denied\n"
                                        b"zarnkrow: error 70: ZARN.dat: Permission denied\n"
                                        b"zarnkrow: error 70: ZARN.Err: Permission denied\n"
                                        b"zarnkrow: the call log was not written:"
                                        b" zarnkrow.log: Permission denied\n")
        self.assert_untouched()
        self.assertFalse(self.work.exists("ZARN.Err"))

    def test_no_room_for_a_new_caller_in_a_full_file(self):
        rows = [("Player %02d" % i, this_month(1), " %d" % (5000 - i)) for i in range(50)]
        self.work.write("ZARN.dat", harness.player_file(("Ann Winner", this_month(1), " 1"),
                                                        rows))
        self.players_before = self.work.read("ZARN.dat")
        self.work.write("DOOR.SYS", harness.door_sys(name="Late Comer"))
        call = self.call()
        c = call.caller
        c.expect(steps.ENTER_PROMPT)
        c.send("\r")
        c.expect("Sorry, there is no room available in")
        c.expect("this game at the time.")
        c.expect("Try again later...")
        # No key is waited for.
        c.expect(steps.CLOSING)
        self.assertEqual(call.wait(), 0)
        self.assert_untouched()
        self.assert_logged("no room", "0 -> 0", caller="Late Comer")

    def test_one_of_fifty_players_still_plays(self):
        rows = [("Player %02d" % i, this_month(1), " %d" % (5000 - i)) for i in range(49)]
        rows.append(("Joe Caller", this_month(1), " 1000"))
        self.work.write("ZARN.dat", harness.player_file(("Ann Winner", this_month(1), " 1"),
                                                        rows))
        call = self.call()
        steps.to_menu(call.caller)
        call.caller.send("4")
        self.assertEqual(call.wait(), 0)
        self.assertEqual(len(self.work.records("ZARN.dat")), 51)
        self.assert_saved(1000)

    def test_new_month_resets_the_file_to_last_months_champion(self):
        self.work.write("ZARN.dat", harness.player_file(
            ("Old Header", "01-01-2001", " 7"),
            [("Top Player", "01-20-2001", " 2500"), ("Joe Caller", "01-21-2001", " 900")]))
        today = datetime.date.today()
        if today.month == 1:
            self.skipTest("the fixed old month is this month")
        call = self.call()
        steps.to_menu(call.caller, new_player=True)
        self.assertIn(b"Top Player WITH $2,500", call.caller.text)
        call.caller.send("4")
        self.assertEqual(call.wait(), 0)
        rows = self.work.records("ZARN.dat")
        self.assertEqual(rows[0][0], "Top Player")
        self.assertEqual(rows[0][2], " 2500")
        self.assertEqual([r[0] for r in rows[1:]], ["Joe Caller"])
        self.assert_saved(0)


class AsciiRefusal(EndsBase):
    def test_ascii_caller_is_refused_until_enter(self):
        self.work.write("DOOR.SYS", harness.door_sys(graphics="NG"))
        call = self.call()
        c = call.caller
        c.expect("Sorry, you need ANSI or AVATAR capabilities to run this door.")
        c.send("x 4")
        c.pump(0.5)
        self.assertTrue(call.alive())
        c.send("\r")
        self.assertEqual(call.wait(), 0)
        self.assertNotIn(b"\x1b", c.raw)
        self.assertNotIn(b"ZARN", c.text)
        self.assert_untouched()
        self.assert_logged("refused", "- -> -")
        self.assertFalse(self.work.exists("ZARN.Err"))



class CallLogEnds(EndsBase):
    def test_two_nodes_ending_together_each_leave_one_whole_line(self):
        os.mkdir(self.work.file("node2"))
        self.work.write("node2/DOOR.SYS", harness.door_sys(name="Bob Second", node=2))
        calls = [self.call(), Call(self, self.work, ["node2/DOOR.SYS"])]
        for call in calls:
            steps.to_menu(call.caller)
        for call in calls:
            call.caller.send("4")
        for call in calls:
            self.assertEqual(call.wait(), 0)
        lines = sorted(self.work.call_log(), key=lambda fields: fields[1])
        self.assertEqual([(l[1], l[2], l[4], l[5], l[6]) for l in lines],
                         [("node 1", "menu quit", "1000 -> 1000", "cp437", "Joe Caller"),
                          ("node 2", "menu quit", "3000 -> 3000", "cp437", "Bob Second")])

    def test_a_log_that_cannot_be_written_never_ends_a_call(self):
        os.mkdir(self.work.file("zarnkrow.log"))
        call = self.call()
        steps.to_menu(call.caller)
        call.caller.send("4")
        call.caller.expect(steps.CLOSING)
        self.assertEqual(call.wait(), 0)
        self.assert_saved(1000)
        self.assertEqual(call.stderr(),
                         b"zarnkrow: the call log was not written: zarnkrow.log: Is a directory\n")


if __name__ == "__main__":
    unittest.main()
