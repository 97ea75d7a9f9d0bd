"""The road of one call, the drop-file formats, the kinds of line and the
command line."""
import os
import subprocess
import unittest

import cards
import harness
import steps
from harness import Call, WorkDir

ROAD_PLAYERS = harness.player_file(
    ("Ann Winner", "05-01-2024", " 2500"),
    [("Bob Second", "05-10-2024", " 3000"),
     ("Joe Caller", "05-02-2024", " 1000"),
     ("Cy Third", "05-03-2024", " 40")])
ROAD_CHAMPION = b'"Old Champ","01-01-2020"," 5500"\r\n'


def money(n):
    return "$" + format(n, ",")


class Road(unittest.TestCase):
    """DOOR.SYS to the score list: the caller is found, plays one game to
    the bonus, answers N, and sees the scores before the closing lines."""

    def plan(self):
        for time_of_day in steps.SEED_TIMES:
            deck = steps.learn_deck(self, time_of_day)
            moves = cards.plan_bonus(deck, limit=20000)
            if moves is not None:
                return time_of_day, deck, moves
        self.fail("no deck of the fixed start times can reach the bonus")

    def test_road_of_one_call(self):
        time_of_day, deck, moves = self.plan()
        for attempt in range(3):
            work = WorkDir()
            self.addCleanup(work.cleanup)
            if self.call(work, time_of_day, deck, moves):
                break
        else:
            self.fail("the game never dealt the deck it dealt before at the same time")
        removed = sum(1 for m in moves if m[0] == "remove")
        score = 1000 + 10 * removed + 5000

        rows = work.records("ZARN.dat")
        self.assertEqual(rows[0], ["Ann Winner", "05-01-2024", " 2500"])
        self.assertEqual(rows[1:], [["Joe Caller", steps.FAKE_DATE, " %d" % score],
                                    ["Bob Second", "05-10-2024", " 3000"],
                                    ["Cy Third", "05-03-2024", " 40"]])
        self.assertTrue(work.read("ZARN.dat").endswith(b"\r\n"))
        self.assertEqual(work.read("champion.txt"),
                         b'"Joe Caller","%s"," %d"\r\n' % (steps.FAKE_DATE.encode(), score))
        ansi = work.read("ZARNSCOR.ANS")
        self.assertIn(b"Joe Caller", ansi)
        self.assertLess(ansi.index(b"Joe Caller"), ansi.index(b"Bob Second"))
        self.assertIn(steps.FAKE_DATE.encode(), ansi)
        self.assertIn(money(score).encode(), ansi)
        ascii_lines = work.read("ZARNSCOR.ASC").split(b"\r\n")
        self.assertEqual(ascii_lines[0], b"           Z A R N  K R O W")
        self.assertIn(b"Ann Winner with $2,500", ascii_lines[4])
        self.assertTrue(ascii_lines[6].startswith(b" 1. Joe Caller"))
        self.assertIn(money(score).encode(), ascii_lines[6])
        self.assertFalse(work.exists("ZARN.Err"))

    def call(self, work, time_of_day, deck, moves):
        work.write("ZARN.dat", ROAD_PLAYERS)
        work.write("champion.txt", ROAD_CHAMPION)
        work.write("DOOR.SYS", harness.door_sys(name="JOE CALLER", minutes=45))
        call = Call(self, work, ["DOOR.SYS"], faketime=steps.fake_start(time_of_day))
        c = call.caller
        c.expect("Press [ENTER] to continue...")
        c.send("\r")
        c.expect("YOUR GAME STATISTICS")
        c.expect("Joe Caller")
        c.expect("Account = $1,000")
        c.expect("Last played 05-02-2024")
        c.expect("LAST MONTHS CHAMPION")
        c.expect("Ann Winner WITH $2,500")
        c.expect("ALL TIME HIGH SCORE")
        c.expect("Old Champ WITH $5,500")
        c.expect(steps.ENTER_PROMPT)
        c.send("\r")
        c.expect("**  ZARN KROW  **")
        c.expect("1.  Play Zarn Krow")
        c.expect("4.  Return To BBS")
        c.expect(steps.MENU_PROMPT)
        steps.start_game(c)
        opening = [col[0] for col in cards.read_columns(c.screen())]
        if opening != deck[:4]:
            # Started in another second than the deck was learnt in.
            call.kill()
            return False
        c.send("".join(cards.keys_for(moves)))
        removed = sum(1 for m in moves if m[0] == "remove")
        account = money(1000 + 10 * removed)
        c.wait_for(lambda cl: all(len(col) == 1 for col in cards.read_columns(cl.screen()))
                   and cl.screen().line(8, 21, len(account)) == account,
                   what="one card in every column and %s" % account)
        c.send("D")
        c.expect(" YOU EARN A $5,000 BONUS!")
        total = money(1000 + 10 * removed + 5000)
        c.wait_for(lambda cl: cl.screen().line(8, 21, len(total)) == total, what=total)
        c.expect(steps.PLAY_AGAIN)
        c.send("N")
        c.expect("Updating Records...")
        c.expect(steps.SCORE_QUESTION)
        c.send("Y")
        c.expect("ZARN KROW SCORES")
        c.expect(" 1. Joe Caller")
        c.expect(total)
        c.expect(steps.FAKE_DATE)
        c.expect(" 2. Bob Second")
        c.expect(" 3. Cy Third")
        c.expect(steps.ENTER_PROMPT)
        c.send("\r")
        c.expect(steps.CLOSING + "The Sample Board, Springfield")
        c.expect("Please Wait...")
        self.assertEqual(call.wait(), 0)
        self.assertTrue(c.raw.endswith(b"\x1b[0m"), c.raw[-40:])
        self.assertNotIn(b"See you tomorrow", c.text)
        return True


class DropFilesAndLines(unittest.TestCase):
    def setUp(self):
        self.work = WorkDir()
        self.addCleanup(self.work.cleanup)

    def test_dorinfo_on_an_inherited_descriptor_new_player_quits_at_the_menu(self):
        self.work.write("DORINFO1.DEF", harness.dorinfo(first="MARY", last="NEWCOMER"))
        before = self.work.read("ZARN.dat")
        call = Call(self, self.work, ["DORINFO1.DEF"], line="fd")
        c = call.caller
        steps.to_menu(c, new_player=True)
        self.assertIn(b"Mary Newcomer", c.text)
        self.assertIn(b"Last played Today !!!", c.text)
        c.send("4")
        c.expect("Updating Records...")
        c.expect(steps.CLOSING + "The Sample Board, Springfield")
        self.assertEqual(call.wait(), 0)
        self.assertNotIn(steps.SCORE_QUESTION.encode(), c.text)
        rows = self.work.records("ZARN.dat")
        # The starter file's header has no month: the first call resets it.
        self.assertIn(rows[0][1], harness.today_dates())
        self.assertEqual(rows[1][0], "Mary Newcomer")
        self.assertIn(rows[1][1], harness.today_dates())
        self.assertEqual(rows[1][2], " 0")
        self.assertNotEqual(self.work.read("ZARN.dat"), before)
        self.assertTrue(self.work.exists("ZARNSCOR.ANS"))
        self.assertTrue(self.work.exists("ZARNSCOR.ASC"))

    def test_door32_telnet_handle_drops_negotiation_and_takes_cr_nul_as_enter(self):
        self.work.write("DOOR32.SYS", harness.door32(harness.LineHandover.FD, name="Tel Caller"))
        call = Call(self, self.work, ["DOOR32.SYS"], line="door32")
        c = call.caller
        c.expect(steps.ENTER_PROMPT)
        # The client still negotiates; CR NUL is a telnet Enter.
        c.send(bytes([255, 251, 1, 255, 253, 3, 255, 250, 31, 0, 80, 0, 24, 255, 240]) +
               b"\r\0")
        c.expect("Your name was not found in the data")
        c.expect(steps.ENTER_PROMPT)
        c.send(b"\r\n")
        c.expect("Tel Caller")
        c.expect(steps.ENTER_PROMPT)
        c.send(bytes([255, 241]) + b"\r")
        c.expect(steps.MENU_PROMPT)
        self.assertNotIn(bytes([255]), c.raw.replace(bytes([255, 255]), b""))
        c.send(bytes([255, 246]) + b"4")
        c.expect(steps.CLOSING + "The Sample Board, Springfield")
        self.assertEqual(call.wait(), 0)
        names = [row[0] for row in self.work.records("ZARN.dat")[1:]]
        self.assertEqual(names, ["Tel Caller"])

    def test_avatar_caller_reads_the_scores_and_the_instructions(self):
        self.work.write("DORINFO1.DEF", harness.dorinfo(first="AVA", last="TAR", graphics="2"))
        call = Call(self, self.work, ["DORINFO1.DEF"], line="fd")
        c = call.caller
        steps.to_menu(c, new_player=True)
        self.assertIn(b"\x16\x01", c.raw)  # AVATAR colour codes
        c.send("2")
        c.expect("ZARN KROW SCORES")
        c.expect(" 1. Ava Tar")
        c.expect(steps.ENTER_PROMPT)
        c.send("\r")
        c.expect(steps.MENU_PROMPT)
        c.send("3")
        c.expect("ZARN KROW - HOW TO PLAY")
        # Page through the instructions until the menu comes back.
        menu = steps.MENU_PROMPT.encode()
        for _ in range(10):
            c.wait_for(lambda cl: cl.text.find(b"continue...", cl.cursor) >= 0 or
                       cl.text.find(menu, cl.cursor) >= 0, what="a page end or the menu")
            if c.text.find(menu, c.cursor) >= 0:
                break
            c.expect(steps.ENTER_PROMPT)
            c.send("\r")
        c.expect(steps.MENU_PROMPT)
        c.send("4")
        c.expect(steps.CLOSING + "The Sample Board, Springfield")
        self.assertEqual(call.wait(), 0)
        self.assertEqual(self.work.records("ZARN.dat")[1][0], "Ava Tar")

    def test_serial_device_named_by_door_line_and_its_carrier(self):
        # A pseudo-terminal stands in for the modem line the door opens.
        self.work.write("DOOR.SYS", harness.door_sys(name="Modem Caller"))
        call = Call(self, self.work, ["DOOR.SYS"], line="serial")
        c = call.caller
        steps.to_menu(c, new_player=True)
        c.hang_up()
        self.assertEqual(call.wait(), 0)
        rows = self.work.records("ZARN.dat")
        self.assertEqual(rows[1][0], "Modem Caller")
        self.assertIn(rows[1][1], harness.today_dates())

    def test_lf_only_door_sys_with_a_lower_case_path(self):
        # Linux names are case-sensitive: the file is opened as named.
        os.mkdir(self.work.file("node1"))
        self.work.write("node1/door.sys", harness.door_sys(name="Lf Caller", ending="\n"))
        call = Call(self, self.work, ["node1/door.sys"])
        steps.to_menu(call.caller, new_player=True)
        call.caller.send("4")
        self.assertEqual(call.wait(), 0)
        self.assertEqual(self.work.records("ZARN.dat")[1][0], "Lf Caller")

    def test_missing_drop_file_ends_with_status_1_and_touches_nothing(self):
        listing = sorted(os.listdir(self.work.path))
        before = self.work.read("ZARN.dat")
        call = Call(self, self.work, ["/nowhere/DOOR.SYS"], line="none")
        self.assertEqual(call.wait(), 1)
        # The path as given: Linux names are case-sensitive.
        self.assertIn(b"zarnkrow: /nowhere/DOOR.SYS: not found\n",
                      call.stderr())
        self.assertEqual(sorted(n for n in os.listdir(self.work.path) if n[0] != "."), listing)
        self.assertEqual(self.work.read("ZARN.dat"), before)

    def test_a_drop_file_with_no_caller_name_is_refused_and_touches_nothing(self):
        # Each such call used to add an empty row to the player file.
        self.work.write("DOOR.SYS", harness.door_sys(name=""))
        listing = sorted(os.listdir(self.work.path))
        before = self.work.read("ZARN.dat")
        call = Call(self, self.work, ["DOOR.SYS"])
        self.assertEqual(call.wait(), 1)
        self.assertEqual(call.stderr(), b"zarnkrow: DOOR.SYS: line 10: no caller name\n")
        self.assertEqual(sorted(n for n in os.listdir(self.work.path) if n[0] != "."), listing)
        self.assertEqual(self.work.read("ZARN.dat"), before)
        self.assertEqual(bytes(call.caller.raw), b"")

    def test_unrecognised_drop_file_ends_with_status_1(self):
        self.work.write("notes.txt", harness.door_sys())
        call = Call(self, self.work, ["notes.txt"])
        self.assertEqual(call.wait(), 1)
        self.assertIn(b"notes.txt: BBS type not recognized; the file's name tells its type: DOOR32.SYS, DOOR.SYS,",
                      call.stderr())
        self.assertEqual(call.caller.text, b"")
        self.assertFalse(self.work.exists("ZARN.Err"))

    def test_local_play_without_a_console_ends_with_status_1(self):
        call = Call(self, self.work, [], line="none")
        self.assertEqual(call.wait(), 1)
        self.assertIn(b"console", call.stderr())

    def test_a_call_with_neither_a_line_nor_a_console_ends_at_once(self):
        # The commonest wrong door entry: the BBS hands the caller over on
        # standard input and the drop file says port 0.
        cases = [("DOOR.SYS", harness.door_sys(port="COM0:")),
                 ("DOOR32.SYS", harness.door32(0, comm_type=0))]
        for name, data in cases:
            with self.subTest(name):
                self.work.write(name, data)
                listing = sorted(n for n in os.listdir(self.work.path) if n[0] != ".")
                call = Call(self, self.work, [name], line="none")
                self.assertEqual(call.wait(timeout=5), 1)
                err = call.stderr()
                self.assertIn(b"no line to the caller and no console", err)
                self.assertIn(b"DOOR_LINE=stdio (or --line stdio)", err)
                self.assertEqual(err.count(b"\n"), 1, err)
                self.assertEqual(sorted(n for n in os.listdir(self.work.path) if n[0] != "."),
                                 listing)


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.work = WorkDir()
        self.addCleanup(self.work.cleanup)
        self.work.write("DOOR.SYS", harness.door_sys(name="Joe Caller"))
        self.before = {n: self.work.read(n) for n in os.listdir(self.work.path)}

    def run_door(self, *args):
        return subprocess.run([harness.BINARY] + list(args), cwd=self.work.path,
                              env=harness.base_env({"DOOR_CONSOLE": "none"}),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=30)

    def test_help_and_version(self):
        for args in (["--help"], ["-h"], ["-h", "DOOR.SYS"]):
            r = self.run_door(*args)
            self.assertEqual(r.returncode, 0, args)
            self.assertTrue(r.stdout.startswith(b"Usage: zarnkrow [OPTION]... [DROPFILE]\n"))
            self.assertIn(b"--monitor [NODE]", r.stdout)
            self.assertEqual(r.stderr, b"")
        for args in (["--version"], ["-V"]):
            r = self.run_door(*args)
            self.assertEqual((r.returncode, r.stdout), (0, b"zarnkrow %s\n" % harness.project_version().encode()))

    def test_a_bad_command_line_exits_2_and_touches_nothing(self):
        cases = [
            (["--bogus", "DOOR.SYS"], {}, b"zarnkrow: unknown option --bogus\n"),
            (["-c", "latin1", "DOOR.SYS"], {}, b"zarnkrow: --charset must be cp437, utf8 or auto"),
            (["--node=0", "DOOR.SYS"], {}, b"zarnkrow: --node must be a number from 1 to 65535"),
            (["--line"], {}, b"zarnkrow: option --line needs a value\n"),
            (["DOOR.SYS"], {"DOOR_CHARSET": "ascii"}, b"zarnkrow: DOOR_CHARSET must be cp437, utf8 or auto"),
        ]
        for args, env, error in cases:
            with self.subTest(args=args, env=env):
                call = Call(self, self.work, args, env=env)
                self.assertEqual(call.wait(timeout=10), 2)
                err = call.stderr()
                self.assertTrue(err.startswith(error), err)
                self.assertTrue(err.endswith(b"Usage: zarnkrow [OPTION]... [DROPFILE]"
                                             b"   (zarnkrow --help lists the options)\n"), err)
                self.assertEqual(call.caller.text, b"")
                now = {n: self.work.read(n) for n in os.listdir(self.work.path) if n[0] != "."}
                self.assertEqual(now, self.before)

    def test_the_line_option_wins_over_door_line(self):
        call = Call(self, self.work, ["--line", "stdio", "-n", "4", "-c", "cp437", "DOOR.SYS"],
                    line="stdio", env={"DOOR_LINE": "/dev/nonexistent-line"})
        call.caller.expect(steps.ENTER_PROMPT)
        call.caller.hang_up()
        self.assertEqual(call.wait(), 0)

    def test_the_monitor_lists_no_calls_and_knows_no_node(self):
        r = self.run_door("--monitor")
        self.assertEqual((r.returncode, r.stdout), (0, b"No calls are running.\n"))
        r = self.run_door("--monitor", "3")
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"no call is running on node 3", r.stderr)


if __name__ == "__main__":
    unittest.main()
