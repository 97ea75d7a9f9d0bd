"""Ends driven by the clock, under faketime at sixty times the real rate
(one minute of the call passes in a second): three minutes without a key,
the game's time limit, the door clock's limit, the door's idle limit, a
call across midnight and calls across the two changes of summer time."""
import time
import unittest

import harness
import steps
from harness import Call, WorkDir

# A fixed day, so that a call's hours of sped-up time never run into the
# next day.
FAST = "@%s 10:00:00 x60" % steps.FAKE_DAY
PLAYERS = harness.player_file(("Ann Winner", "05-01-2024", " 2500"),
                              [("Bob Second", "05-01-2024", " 3000"),
                               ("Joe Caller", "05-02-2024", " 1000")])


class ClockBase(unittest.TestCase):
    def setUp(self):
        self.work = WorkDir()
        self.addCleanup(self.work.cleanup)
        self.work.write("ZARN.dat", PLAYERS)
        self.players_before = self.work.read("ZARN.dat")

    def call(self, minutes=60, graphics="GR", faketime=FAST, env=None, console=False):
        self.work.write("DOOR.SYS", harness.door_sys(name="Joe Caller", minutes=minutes,
                                                     graphics=graphics))
        return Call(self, self.work, ["DOOR.SYS"], faketime=faketime, env=env, console=console)

    def joe(self):
        return [r for r in self.work.records("ZARN.dat") if r[0] == "Joe Caller"][0]

    def assert_logged(self, end, accounts="1000 -> 1000"):
        return harness.assert_logged(self, self.work, end, accounts)

    def assert_saved(self):
        self.assertNotEqual(self.work.read("ZARN.dat"), self.players_before)
        self.assertEqual(self.joe(), ["Joe Caller", steps.FAKE_DATE, " 1000"])

    # Seconds of real time for `minutes` of the call, with room for a
    # loaded machine.
    @staticmethod
    def real(minutes):
        return minutes + 15


class NoInput(ClockBase):
    def test_three_minutes_without_a_key_at_the_menu(self):
        call = self.call()
        c = call.caller
        steps.to_menu(c)
        c.expect("No input in 3 minutes!", timeout=self.real(3))
        c.expect("Exiting the game...")
        c.expect("Updating Records...")
        c.expect(steps.CLOSING)
        self.assertEqual(call.wait(), 0)
        self.assert_saved()
        self.assert_logged("idle")

    def test_three_minutes_without_a_key_in_a_game(self):
        call = self.call()
        c = call.caller
        steps.to_menu(c)
        steps.start_game(c)
        c.expect("No input in 3 minutes!", timeout=self.real(3))
        c.expect("Updating Records...")
        c.expect(steps.CLOSING)
        self.assertEqual(call.wait(), 0)
        self.assert_saved()

    def test_no_key_at_the_score_question_saves_again_and_never_asks_again(self):
        call = self.call()
        c = call.caller
        steps.to_menu(c)
        steps.start_game(c)
        steps.to_score_question(c)
        c.expect("No input in 3 minutes!", timeout=self.real(3))
        c.expect(steps.CLOSING)
        self.assertEqual(call.wait(), 0)
        self.assertEqual(c.text.count(b"Updating Records..."), 2)
        self.assertEqual(c.text.count(b"Do you wish"), 1)
        self.assert_saved()


class TimeLimits(ClockBase):
    def test_game_time_limit_saves_after_enter(self):
        # The game's limit is the drop file's minutes less two.
        call = self.call(minutes=4)
        c = call.caller
        # Two minutes pass in two seconds: the caller stays at the title.
        c.expect(steps.ENTER_PROMPT)
        c.expect("Time Limit has been Exceeded!", timeout=self.real(2))
        c.expect(steps.ENTER_PROMPT)
        self.assertNotIn(b"No input in 3 minutes!", c.text)
        c.send("\r")
        c.expect("Updating Records...")
        c.expect(steps.CLOSING)
        self.assertEqual(call.wait(), 0)
        self.assert_saved()
        self.assertFalse(c.eof and b"Call Back Tomorrow" in c.text)
        _, _, _, minutes, _, _, _ = self.assert_logged("time limit")
        self.assertGreaterEqual(int(minutes.split()[0]), 2)

    def test_door_clock_ends_the_call_when_nobody_answers(self):
        call = self.call(minutes=4)
        c = call.caller
        c.expect(steps.ENTER_PROMPT)
        c.expect("Time Limit has been Exceeded!", timeout=self.real(2))
        c.expect(steps.ENTER_PROMPT)
        # Left waiting, the door clock runs out two minutes later and hangs
        # up without saving anything. Its warning came with the game's limit.
        c.expect("**** Time Limit Exceeded. Call Back Tomorrow ****", timeout=self.real(3))
        self.assertEqual(c.text.count(b"**** Warning: Less than 2 minutes remaining this call."),
                         1)
        self.assertTrue(c.wait_eof(10), "the door did not hang up")
        self.assertEqual(call.wait(), 0)
        self.assertEqual(self.work.read("ZARN.dat"), self.players_before)
        self.assertNotIn(b"Updating Records", c.text)
        self.assertIn(b"\x07", c.raw)
        self.assert_logged("time limit")

    def test_idle_limit_of_the_ascii_refusal(self):
        call = self.call(graphics="")
        c = call.caller
        c.expect("Sorry, you need ANSI or AVATAR capabilities to run this door.")
        c.expect("**** Warning - User inactivity timeout in 30 seconds.", timeout=self.real(2))
        c.expect("**** User inactivity timeout, Hanging Up...", timeout=self.real(1))
        self.assertTrue(c.wait_eof(10), "the door did not hang up")
        self.assertEqual(call.wait(), 0)
        self.assertEqual(self.work.read("ZARN.dat"), self.players_before)
        self.assert_logged("idle", "- -> -")

    # Summer time moves the wall clock an hour. Neither change is time passed
    # or given back for the game's minute timer, the door clock or the idle
    # watch: the call goes on and the console's clock field counts down from
    # the drop file's minutes as on any other night.
    def summer_time_call(self, day, start, minutes):
        month = day[5:7]
        self.work.write("ZARN.dat", harness.player_file(
            ("Ann Winner", "%s-01-2024" % month, " 2500"),
            [("Joe Caller", "%s-02-2024" % month, " 1000")]))
        return self.call(minutes=minutes, faketime="@%s %s x60" % (day, start),
                         env={"TZ": "America/New_York"}, console=True)

    def play_on_past_the_change(self, call, real_seconds, minutes):
        c = call.caller
        steps.to_menu(c)
        deadline = time.monotonic() + real_seconds
        while time.monotonic() < deadline:
            c.send("5")  # a wrong menu key now and then keeps the idle limit away
            c.pump(0.5)
        field = call.console.rows()[24][71:79]
        self.assertRegex(field, r"^ *\d+ min\.$")
        shown = int(field.split()[0])
        # At least the minutes played are gone, and never an hour more or less.
        self.assertLessEqual(shown, minutes - real_seconds + 2, field)
        self.assertGreaterEqual(shown, minutes - real_seconds - 15, field)
        self.assertNotIn(b"Exceeded", c.text)
        self.assertNotIn(b"Call Back Tomorrow", c.text)
        c.send("4")
        c.expect(steps.CLOSING)
        self.assertEqual(call.wait(), 0)

    def test_summer_time_starting_during_a_call(self):
        # 02:00 EST is 03:00 EDT twenty seconds into the call, with 45 minutes
        # left: the call once ended there, its winnings unsaved.
        call = self.summer_time_call("2024-03-10", "01:59:40", 45)
        self.play_on_past_the_change(call, 8, 45)
        self.assertEqual(self.joe(), ["Joe Caller", "03-10-2024", " 1000"])

    def test_summer_time_ending_during_a_call(self):
        # 02:00 EDT is 01:00 EST five minutes into the call: the clock field
        # once showed an hour too many from there on.
        call = self.summer_time_call("2024-11-03", "01:55:00", 60)
        self.play_on_past_the_change(call, 10, 60)
        self.assertEqual(self.joe(), ["Joe Caller", "11-03-2024", " 1000"])

    def test_a_call_across_midnight_keeps_counting_evenly(self):
        # Starts a minute before midnight; the game's limit comes eight
        # minutes in, on the next day, and the record carries that date.
        call = self.call(minutes=10, faketime="@%s 23:59:00 x60" % steps.FAKE_DAY)
        c = call.caller
        started = time.monotonic()
        steps.to_menu(c)
        # A wrong menu key now and then keeps the idle limit away.
        deadline = time.monotonic() + self.real(8)
        while not c.saw("Time Limit has been Exceeded!"):
            self.assertLess(time.monotonic(), deadline, c.text[-800:])
            c.send("5")
            c.pump(0.5)
        # Eight minutes at sixty times: a timer that jumped at midnight
        # would have come much sooner.
        self.assertGreater(time.monotonic() - started, 6)
        self.assertNotIn(b"Call Back Tomorrow", c.text)
        self.assertNotIn(b"No input", c.text)
        c.send("\r")
        c.expect(steps.CLOSING)
        self.assertEqual(call.wait(), 0)
        self.assertEqual(self.joe(), ["Joe Caller", "05-15-2024", " 1000"])


if __name__ == "__main__":
    unittest.main()
