"""The sysop at the console, a real terminal (a tmux pane): the mirror and
status rows, F10, chat, shell, the time keys, Alt-H, Alt-R and Alt-X, and
the console's part in the other ends of a call.

The sysop keys answer at every key wait: the ASCII refusal and every
prompt of the game, the card table and the score question included."""
import os
import signal
import time
import unittest

import harness
import steps
from harness import Call, WorkDir
from test_ends import returning_players

REFUSAL = "Sorry, you need ANSI or AVATAR capabilities to run this door."


class SysopBase(unittest.TestCase):
    def setUp(self):
        self.work = WorkDir()
        self.addCleanup(self.work.cleanup)
        self.work.write("ZARN.dat", returning_players())
        self.players_before = self.work.read("ZARN.dat")

    def call(self, graphics="GR", minutes=60, line="stdio", **kw):
        self.work.write("DOOR.SYS", harness.door_sys(name="Joe Caller", minutes=minutes,
                                                     graphics=graphics))
        return Call(self, self.work, ["DOOR.SYS"], line=line, console=True, **kw)

    def refused_call(self, **kw):
        call = self.call(graphics="NG", **kw)
        call.caller.expect(REFUSAL)
        call.console.wait_for(REFUSAL)
        return call, call.caller, call.console


class ConsoleMirror(SysopBase):
    def test_console_mirrors_the_caller_and_shows_the_status_rows(self):
        call = self.call()
        c, con = call.caller, call.console
        rows = con.wait_for("Press [ENTER] to continue...")
        self.assertEqual(rows[24][1:11], "Joe Caller")
        self.assertEqual(rows[24][41:60], "38400 BAUD (Fossil)")
        self.assertEqual(rows[24][71:79], " 60 min.")
        self.assertIn("ZARN KROW! Version # 1.4", rows[23])
        self.assertIn("(ANSI) (DOS)", rows[23])
        # The game's status attribute: bright white on red.
        cell = con.coloured()[24][2]
        self.assertEqual((cell[0], cell[1], cell[2], cell[3]), ("o", 7, 1, True))
        steps.to_menu(c)
        rows = con.wait_for("**  ZARN KROW  **", row=4)
        self.assertEqual(rows[2][24:53], "\u2554" + "\u2550" * 27 + "\u2557")
        self.assertEqual(rows[6][27:45], "1.  Play Zarn Krow")
        self.assertEqual(rows[16][26:57], "Enter  # of your choice:       ")
        box = con.coloured()[2][24]
        self.assertEqual(box[1:], (7, 4, True))  # bright white on blue
        c.send("4")
        self.assertEqual(call.wait(), 0)
        rows = con.rows()
        self.assertIn(steps.CLOSING + "The Sample Board, Springfield", "\n".join(rows))
        self.assertTrue(con.logged("Returning to BBS..."))

    def test_console_asks_for_room_and_redraws_whole_after_a_resize(self):
        call = self.call()
        c, con = call.caller, call.console
        con.wait_for("Press [ENTER] to continue...")
        con.run("resize-window", "-t", "zarn", "-x", "60", "-y", "20")
        con.wait_for("Please make this terminal at least 80 x 25.", row=1)
        c.send("\r")
        c.expect("YOUR GAME STATISTICS")
        c.expect(steps.ENTER_PROMPT)
        con.run("resize-window", "-t", "zarn", "-x", "90", "-y", "30")
        con.height = 30
        # With room for 27 rows: the caller's whole screen, the status rows
        # below it.
        con.wait_for("38400 BAUD (Fossil)", row=27)
        rows = con.wait_for("*** YOUR GAME STATISTICS ***", row=3)
        self.assertEqual([r.strip() for r in rows[:2]], ["", ""])
        self.assertEqual(rows[5].strip(), "Account = $1,000")
        self.assertIn("38400 BAUD (Fossil)", rows[26])
        self.assertIn("ZARN KROW! Version # 1.4", rows[25])
        c.hang_up()
        self.assertEqual(call.wait(), 0)

    def test_terminal_is_given_back_as_found(self):
        call = self.call(alternate_screen=True)
        con = call.console
        con.wait_for("Press [ENTER] to continue...")
        self.assertEqual(con.display("#{alternate_on}"), "1")
        call.caller.hang_up()
        self.assertEqual(call.wait(), 0)
        self.assertEqual(con.display("#{alternate_on} #{cursor_flag}"), "0 1")
        self.assertEqual("".join(con.rows()).strip(), "")

    def test_terminal_is_given_back_after_a_fatal_signal(self):
        call = self.call(alternate_screen=True)
        con = call.console
        con.wait_for("Press [ENTER] to continue...")
        call.signal(signal.SIGQUIT)
        self.assertEqual(call.wait(), -signal.SIGQUIT)
        self.assertEqual(con.display("#{alternate_on} #{cursor_flag}"), "0 1")

    def test_local_play_at_the_console(self):
        call = Call(self, self.work, [], line="none", console=True)
        con = call.console
        con.wait_for("Press [ENTER] to continue...")
        con.keys("Enter")
        con.wait_for("Your name was not found in the data")
        con.keys("Enter")
        con.wait_for("SYSOP")
        con.keys("Enter")
        con.wait_for("of your choice:")
        con.type("4")
        self.assertEqual(call.wait(), 0)
        # The door's end clears the console of a local call.
        self.assertEqual("".join(con.rows()).strip(), "")
        rows = self.work.records("ZARN.dat")
        self.assertEqual(rows[-1][0], "SYSOP")
        self.assertIn(rows[-1][1], harness.today_dates())
        self.assertFalse(self.work.exists("ZARN.Err"))

    def test_hang_up_signals_end_a_call_without_a_line_within_a_second(self):
        # DOOR.SYS says COM0: and DOOR_LINE is unset: the call has the
        # sysop's console and no line, and ends through the carrier-loss end.
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                self.work.write("ZARN.dat", self.players_before)
                self.work.write("DOOR.SYS", harness.door_sys(name="Joe Caller", port="COM0:"))
                call = Call(self, self.work, ["DOOR.SYS"], line="none", console=True)
                call.console.wait_for("Press [ENTER] to continue...")
                pid = call.door_pid()
                started = time.monotonic()
                call.signal(sig)
                while time.monotonic() - started < 5:
                    try:
                        os.kill(pid, 0)
                    except ProcessLookupError:
                        break
                    time.sleep(0.01)
                gone_after = time.monotonic() - started
                self.assertEqual(call.wait(), 0)
                self.assertLess(gone_after, 1.0)
                joe = [r for r in self.work.records("ZARN.dat") if r[0] == "Joe Caller"]
                self.assertEqual(len(joe), 1)
                self.assertIn(joe[0][1], harness.today_dates())

    def test_no_console_option_leaves_the_terminal_alone(self):
        self.work.write("DOOR.SYS", harness.door_sys(name="Joe Caller"))
        call = Call(self, self.work, ["--no-console", "DOOR.SYS"], console=True)
        call.caller.expect(steps.ENTER_PROMPT)
        call.caller.hang_up()
        self.assertEqual(call.wait(), 0)
        self.assertFalse(call.console.logged("Press [ENTER] to continue...", timeout=1.0))
        self.assertFalse(call.console.logged("Joe Caller", timeout=1.0))

    def test_missing_drop_file_message_on_the_console(self):
        call = Call(self, self.work, ["/nowhere/DOOR.SYS"], line="none", console=True)
        self.assertEqual(call.wait(), 1)
        con = call.console
        self.assertIn("ERROR: /nowhere/DOOR.SYS not found.",
                      "\n".join(con.rows()))
        self.assertEqual(call.stderr(), b"")

    def test_no_console_option_puts_the_drop_file_error_on_standard_error(self):
        call = Call(self, self.work, ["--no-console", "/nowhere/DOOR.SYS"], line="none", console=True)
        self.assertEqual(call.wait(), 1)
        self.assertIn(b"zarnkrow: /nowhere/DOOR.SYS: not found\n", call.stderr())
        self.assertNotIn("ERROR", "\n".join(call.console.rows()))


class F10(SysopBase):
    def test_f10_at_the_title_returns_without_saving(self):
        call = self.call()
        c, con = call.caller, call.console
        c.expect(steps.ENTER_PROMPT)
        con.wait_for("Press [ENTER] to continue...")
        con.keys("F10")
        c.expect("Sysop has requested that you return to The Sample Board, Springfield")
        c.expect("               Closing the Door and Returning to The Sample Board, Springfield")
        c.expect(steps.CLOSING + "The Sample Board, Springfield")
        self.assertEqual(call.wait(), 0)
        self.assertNotIn(b"Updating Records", c.text)
        self.assertEqual(self.work.read("ZARN.dat"), self.players_before)
        self.assertIn(steps.CLOSING + "The Sample Board, Springfield", "\n".join(con.rows()))
        harness.assert_logged(self, self.work, "sysop keys", "1000 -> 1000")

    def test_f10_after_a_game_loses_the_winnings(self):
        call = self.call()
        c, con = call.caller, call.console
        steps.to_menu(c)
        steps.start_game(c)
        removed, _ = steps.remove_some(c, wanted=1)
        self.assertEqual(removed, 1)
        # An Alt key with no sysop meaning is dropped; the game goes on.
        con.alt("q")
        c.pump(0.5)
        self.assertTrue(call.alive())
        con.keys("F10")
        c.expect("Sysop has requested that you return to")
        self.assertEqual(call.wait(), 0)
        self.assertEqual(self.work.read("ZARN.dat"), self.players_before)
        # The winnings of the game in progress are in no account.
        harness.assert_logged(self, self.work, "sysop keys", "1000 -> 1000")


class ChatAndShell(SysopBase):
    def test_chat_both_ways_with_the_clock_paused(self):
        call, c, con = self.refused_call()
        con.alt("c")
        c.expect("Sysop Chat Mode Entered...")
        c.expect("Hello Joe Caller, this is the Sysop.")
        rows = con.wait_for("Paused", row=25)
        self.assertIn("\u25a0 ESC to End Chat Mode", "\n".join(rows))
        self.assertNotIn(b"ESC to End Chat Mode", c.text)
        con.type("Hi there")
        c.expect("Hi there")
        c.send("hello sysop\r")
        con.wait_for("Hi therehello sysop")
        c.send("\x1b")  # only the console's ESC ends a chat
        c.pump(0.3)
        self.assertNotIn(b"Sysop Chat Mode Ended.", c.text)
        con.alt("c")  # no second chat
        con.keys("Escape")
        c.expect("Sysop Chat Mode Ended.")
        self.assertEqual(c.text.count(b"Sysop Chat Mode Entered..."), 1)
        con.wait_for("min.", row=25)
        c.send("\r")
        self.assertEqual(call.wait(), 0)
        self.assertEqual(self.work.read("ZARN.dat"), self.players_before)

    def test_shell_runs_in_the_working_directory_and_comes_back(self):
        call, c, con = self.refused_call()
        con.alt("j")
        c.expect("The Sysop has shelled to DOS...")
        con.wait_for("Type EXIT to return to door")
        con.type("echo shell-ran > shell.txt; exit")
        con.keys("Enter")
        c.expect("The Sysop has Returned from DOS, Thanks for Waiting!")
        rows = con.wait_for("38400 BAUD (Fossil)", row=25)
        self.assertIn("Joe Caller", rows[24])
        self.assertEqual(self.work.read("shell.txt"), b"shell-ran\n")
        # The caller's line never reached the shell.
        self.assertNotIn(b"shell-ran", c.text)
        c.send("\r")
        self.assertEqual(call.wait(), 0)

    def test_time_keys_move_the_door_clock(self):
        call, c, con = self.refused_call(minutes=10)
        con.wait_for(" 10 min.", row=25)
        con.alt("=")
        con.wait_for(" 11 min.", row=25)
        for _ in range(3):
            con.alt("-")
        con.wait_for(" 9 min.", row=25)
        self.assertTrue(call.alive())
        c.send("\r")
        self.assertEqual(call.wait(), 0)
        self.assertNotIn(b"Time Limit Exceeded", c.text)


class SysopEnds(SysopBase):
    def test_alt_h_hangs_up(self):
        call, c, con = self.refused_call()
        con.alt("h")
        con.wait_for("Hanging Up...", row=25)
        # The BBS still holds its copy of the line: only a hang-up closes it.
        self.assertTrue(c.wait_eof(10), "the line was not hung up")
        self.assertEqual(call.wait(), 0)
        self.assertTrue(con.logged("Returning to BBS..."))
        harness.assert_logged(self, self.work, "sysop keys", "- -> -")

    def test_alt_r_and_alt_x_return_with_the_line_up(self):
        for key in "rx":
            with self.subTest(key="Alt-" + key.upper()):
                call, c, con = self.refused_call()
                con.alt(key)
                self.assertEqual(call.wait(timeout=15), 0)
                self.assertFalse(c.wait_eof(1.0), "the line was hung up")
                self.assertFalse(con.logged("Hanging Up", timeout=1.0))
                self.assertTrue(con.logged("Returning to BBS..."))


def caller_rows(caller):
    screen = caller.screen()
    return [screen.line(r) for r in range(1, 26)]


class SysopKeysInPlay(SysopBase):
    """The sysop keys at the menu, the card table and the score question."""

    PLACES = ("menu", "card table", "score question")

    def at(self, place):
        call = self.call()
        c, con = call.caller, call.console
        steps.to_menu(c)
        if place != "menu":
            steps.start_game(c)
        if place == "score question":
            steps.to_score_question(c)
        con.wait_for(steps.SCORE_QUESTION if place == "score question" else
                     steps.LEGEND_LAST if place == "card table" else steps.MENU_PROMPT)
        return call, c, con

    def finish(self, call, place):
        """The caller answers the prompt the key came at, to the end of the call."""
        c = call.caller
        if place == "menu":
            c.send("4")
            c.expect("Updating Records...")
        else:
            if place == "card table":
                c.send("D")
                c.expect(steps.PLAY_AGAIN)
                c.send("N")
                c.expect(steps.SCORE_QUESTION)
            c.send("N")
            c.expect("See you tomorrow...")
        c.expect(steps.CLOSING + "The Sample Board, Springfield")
        self.assertEqual(call.wait(), 0)
        joe = [r for r in self.work.records("ZARN.dat") if r[0] == "Joe Caller"][0]
        self.assertIn(joe[1], harness.today_dates())

    def test_chat_gives_the_screen_back_and_the_call_goes_on(self):
        for place in self.PLACES:
            with self.subTest(place=place):
                call, c, con = self.at(place)
                c.pump(0.3)
                before, mirror = caller_rows(c), con.rows()[:23]
                con.alt("c")
                c.expect("Hello Joe Caller, this is the Sysop.")
                con.wait_for("Paused", row=25)
                con.type("hi")
                c.expect("hi")
                c.send("yo")
                con.wait_for("hiyo")
                con.keys("Escape")
                c.expect("Sysop Chat Mode Ended.")
                c.wait_for(lambda cl: caller_rows(cl) == before, what="the screen of before the chat")
                con.wait_for("min.", row=25)
                self.assertEqual(con.rows()[:23], mirror)
                self.finish(call, place)

    def test_time_keys_and_the_shell_at_every_prompt(self):
        for place in self.PLACES:
            with self.subTest(place=place):
                call, c, con = self.at(place)
                con.wait_for(" 60 min.", row=25)
                # The door clock on row 25, and the game's own minutes (58
                # of the 60 at the start) on row 24 follow.
                con.alt("=")
                con.wait_for(" 61 min.", row=25)
                con.wait_for(" 59", row=24)
                con.alt("-")
                con.alt("-")
                con.wait_for(" 59 min.", row=25)
                con.wait_for(" 57", row=24)
                con.alt("j")
                c.expect("The Sysop has shelled to DOS...")
                con.wait_for("Type EXIT to return to door")
                con.type("exit")
                con.keys("Enter")
                c.expect("The Sysop has Returned from DOS, Thanks for Waiting!")
                self.finish(call, place)

    def test_caller_hanging_up_in_a_chat_keeps_the_record(self):
        call, c, con = self.at("card table")
        removed, _ = steps.remove_some(c, wanted=1)
        self.assertEqual(removed, 1)
        con.alt("c")
        c.expect("Hello Joe Caller, this is the Sysop.")
        c.hang_up()
        self.assertEqual(call.wait(), 0)
        self.assertTrue(con.logged("Updating Records..."))
        joe = [r for r in self.work.records("ZARN.dat") if r[0] == "Joe Caller"][0]
        self.assertIn(joe[1], harness.today_dates())
        self.assertEqual(joe[2].strip(), "1010")

    def test_alt_h_alt_r_and_alt_x_end_the_call_from_play(self):
        for n, (place, key) in enumerate(zip(self.PLACES, "rhx")):
            with self.subTest(place=place, key="Alt-" + key.upper()):
                call, c, con = self.at(place)
                players = self.work.read("ZARN.dat")
                con.alt(key)
                self.assertEqual(call.wait(timeout=15), 0)
                self.assertTrue(con.logged("Returning to BBS..."))
                self.assertNotIn(steps.CLOSING.encode(), c.text)
                self.assertEqual(self.work.read("ZARN.dat"), players)
                harness.assert_logged(self, self.work, "sysop keys", calls=n + 1)
                if key == "h":
                    self.assertTrue(c.wait_eof(10), "the line was not hung up")
                else:
                    self.assertFalse(c.wait_eof(1.0), "the line was hung up")


class ConsoleAtOtherEnds(SysopBase):
    def test_carrier_lost_at_a_prompt_on_the_console(self):
        call = self.call()
        c, con = call.caller, call.console
        steps.to_menu(c)
        con.wait_for("of your choice:")
        c.hang_up()
        self.assertEqual(call.wait(), 0)
        self.assertTrue(con.logged("Updating Records..."))
        self.assertIn(steps.CLOSING + "The Sample Board, Springfield", "\n".join(con.rows()))
        joe = [r for r in self.work.records("ZARN.dat") if r[0] == "Joe Caller"][0]
        self.assertIn(joe[1], harness.today_dates())

    def test_carrier_gone_at_the_start_on_the_console(self):
        call = self.call(caller_first=lambda sock: sock.close())
        self.assertEqual(call.wait(), 0)
        self.assertTrue(call.console.logged("No Carrier, Communication Lost."))
        self.assertEqual(self.work.read("ZARN.dat"), self.players_before)

    def test_door32_telnet_chat_doubles_iac_and_takes_cr_lf_as_one_enter(self):
        self.work.write("DOOR32.SYS", harness.door32(harness.LineHandover.FD, emulation=0))
        call = Call(self, self.work, ["DOOR32.SYS"], line="door32", console=True)
        c, con = call.caller, call.console
        c.expect(REFUSAL)
        con.wait_for(REFUSAL)
        self.assertIn("115200 BAUD (Fossil)", con.rows()[24])
        con.alt("c")
        c.expect("Hello Tel Caller, this is the Sysop.")
        # Negotiation is dropped, IAC IAC is one byte 255, CR LF and CR NUL
        # are one Enter each.
        c.send(bytes([255, 251, 31]) + b"ab\r\ncd\r\0" + bytes([255, 255]) + b"e")
        c.wait_for(lambda cl: cl.raw.endswith(b"\xff\xffe"), what="IAC IAC and e")
        tail = c.raw[c.raw.index(b"this is the Sysop."):]
        self.assertIn(b"ab\r\ncd\r\n\xff\xffe", tail)
        self.assertNotIn(b"\r\n\n", tail)
        con.wait_for("cd")
        self.assertIn("\u00a0e", "\n".join(con.rows()) + con.log_text())
        con.keys("Escape")
        c.expect("Sysop Chat Mode Ended.")
        c.send(b"\r\0")
        self.assertEqual(call.wait(), 0)


if __name__ == "__main__":
    unittest.main()
