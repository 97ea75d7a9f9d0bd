"""The sysop monitor: calls that run without a console, watched and steered
from `zarnkrow --monitor NODE` in a tmux pane of its own; the listing; the
peer check; monitors that go away in the middle of a message.

The sysop keys answer at every key wait of the call, from the monitor as at
the console (Alt-J, the shell, excepted)."""
import os
import signal
import socket
import subprocess
import time
import unittest

import harness
import steps
from caller import EXPECT_TIMEOUT
from harness import Call, WorkDir
from test_ends import returning_players
from tmux_console import Tmux


class MonitorPane:
    """`zarnkrow --monitor NODE` in a tmux pane; its exit status lands in a
    file, and the pane stays so its last screen can be read."""

    def __init__(self, test, work, node="1", height=27, user=None):
        self.tmux = Tmux(test, height=height)
        status = os.path.join(self.tmux.dir, "status")
        argv = [harness.BINARY, "--monitor", node]
        if user is not None:
            argv = harness.run_as(user, argv)
        env = "ZARN_RUN_DIR='%s'" % work.file("run")
        self.err = os.path.join(self.tmux.dir, "stderr")
        self.tmux.start("cd '%s' && env %s %s 2>'%s'; echo $? > '%s.tmp' && mv '%s.tmp' '%s'; "
                        "sleep 600" % (work.path, env, " ".join(argv), self.err, status, status,
                                       status))

        test.addCleanup(self.check_sanitizers)

    def check_sanitizers(self):
        try:
            with open(self.err, "rb") as f:
                err = f.read()
        except OSError:
            return
        harness.check_sanitizers(err, " in the monitor")

    def status(self, timeout=EXPECT_TIMEOUT, pump=None):
        text = self.tmux.wait_file("status", timeout, pump=pump)
        if text is None:
            raise AssertionError("the monitor did not end; it shows:\n%s" % self.tmux.screen_text())
        return int(text)

    def stderr(self):
        with open(self.err, "rb") as f:
            return f.read().decode(errors="replace")

    def pid(self):
        """The monitor process (the pane's shell's child)."""
        shell = int(self.tmux.display("#{pane_pid}"))
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            with open("/proc/%d/task/%d/children" % (shell, shell)) as f:
                kids = f.read().split()
            if kids:
                return int(kids[0])
            time.sleep(0.02)
        raise AssertionError("no monitor process in the pane")


class MonitorBase(unittest.TestCase):
    def setUp(self):
        self.work = WorkDir()
        self.addCleanup(self.work.cleanup)
        self.run_dir = self.work.file("run")
        self.work.write("ZARN.dat", returning_players())

    def call(self, graphics="GR", minutes=60, node=1, socket_name="1", run_dir=None, **kw):
        self.work.write("DOOR.SYS", harness.door_sys(name="Joe Caller", minutes=minutes,
                                                     graphics=graphics, node=node))
        env = {"ZARN_RUN_DIR": run_dir or self.run_dir}
        env.update(kw.pop("env", {}))
        call = Call(self, self.work, ["DOOR.SYS"], line="stdio", env=env, **kw)
        if socket_name is not None:
            self.wait_socket(socket_name)
        return call

    def wait_socket(self, name="1"):
        deadline = time.monotonic() + EXPECT_TIMEOUT
        while not os.path.exists(os.path.join(self.run_dir, name)):
            if time.monotonic() > deadline:
                raise AssertionError("the call made no monitor socket")
            time.sleep(0.02)

    def stderr_lines(self, call):
        return call.stderr().decode(errors="replace").splitlines()

    def listing(self, user=None):
        argv = [harness.BINARY, "--monitor"]
        if user is not None:
            argv = harness.run_as(user, argv)
        env = harness.base_env({"ZARN_RUN_DIR": self.run_dir})
        return subprocess.run(argv, env=env, cwd="/", capture_output=True, timeout=30)

    def monitor(self, **kw):
        return MonitorPane(self, self.work, **kw)


class Watching(MonitorBase):
    def test_listing_attach_and_detach(self):
        call = self.call()
        c = call.caller
        c.expect(steps.ENTER_PROMPT)
        r = self.listing()
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.decode().splitlines()
        self.assertEqual(lines[0].split(), ["node", "caller", "minutes", "doing", "terminal"])
        self.assertEqual(lines[1].split(), ["1", "Joe", "Caller", "60", "title", "cp437"])
        self.assertEqual(os.stat(self.run_dir).st_mode & 0o777, 0o700)
        self.assertEqual(os.stat(os.path.join(self.run_dir, "1")).st_mode & 0o777, 0o600)

        mon = self.monitor()
        rows = mon.tmux.wait_for(steps.ENTER_PROMPT)
        self.assertIn("ZARN KROW! Version # 1.4", rows[25])
        mon.tmux.wait_for(" 60 min.", row=27)
        rows = mon.tmux.rows()
        self.assertEqual(rows[26][1:11], "Joe Caller")
        self.assertIn("38400 BAUD (Fossil)", rows[26])
        # The caller keeps playing; the monitor follows.
        c.send("\r")
        c.expect("YOUR GAME STATISTICS")
        mon.tmux.wait_for("*** YOUR GAME STATISTICS ***")
        c.send("\r")
        c.expect(steps.MENU_PROMPT)
        mon.tmux.wait_for("**  ZARN KROW  **", row=4)
        self.assertIn("menu", self.listing().stdout.decode())
        mon.tmux.run("send-keys", "-t", "zarn", "-H", "1d")  # Ctrl-]
        self.assertEqual(mon.status(pump=c), 0)
        self.assertTrue(call.alive())
        c.send("4")
        self.assertEqual(call.wait(), 0)
        self.assertEqual(os.listdir(self.run_dir), [])
        self.assertEqual(self.listing().stdout, b"No calls are running.\n")

    def test_the_card_table_stays_where_the_caller_sees_it(self):
        call = self.call()
        c = call.caller
        tall, short = self.monitor(), self.monitor(height=25)
        steps.to_menu(c)
        steps.start_game(c)
        frame_top = c.screen().line(3)
        self.assertNotEqual(frame_top.strip(), "")
        rows = tall.tmux.wait_for(steps.LEGEND_LAST)
        deadline = time.monotonic() + EXPECT_TIMEOUT
        while time.monotonic() < deadline:
            rows = tall.tmux.rows()
            # The rows without cards (the caller's screen here drops the suits).
            plain_rows = [1, 2, 3] + list(range(7, 26))
            if [rows[r - 1].rstrip() for r in plain_rows] == \
                    [c.screen().line(r).rstrip() for r in plain_rows]:
                break
            time.sleep(0.05)
        else:
            self.fail("the tall monitor is not the caller's screen:\n%s\nthe caller's:\n%s" %
                      ("\n".join(rows), "\n".join(c.screen().line(r) for r in range(1, 26))))
        self.assertIn("Joe Caller", rows[26])
        # A 25-row terminal shows what the console shows: the status rows on
        # 24 and 25.
        rows = short.tmux.wait_for("Joe Caller", row=25)
        self.assertIn("ZARN KROW! Version # 1.4", rows[23])
        # And a terminal too small for the console says so, as the console does.
        short.tmux.run("resize-window", "-t", "zarn", "-x", "60", "-y", "20")
        short.tmux.wait_for("Please make this terminal at least 80 x 25.", row=1)
        c.hang_up()
        self.assertEqual(call.wait(), 0)
        self.assertEqual(tall.status(), 0)
        self.assertIn("the call on node 1 has ended", tall.tmux.screen_text())

    def test_a_console_of_27_rows_shows_the_caller_whole_too(self):
        call = self.call(console=True, console_rows=27)
        c, con = call.caller, call.console
        steps.to_menu(c)
        steps.start_game(c)
        rows = con.wait_for(steps.LEGEND_LAST)
        # The frame's top on row 3 and its bottom on row 24, as the caller has them.
        self.assertEqual(rows[2].rstrip(), c.screen().line(3).rstrip())
        self.assertEqual(rows[23].rstrip(), c.screen().line(24).rstrip())
        self.assertIn("Joe Caller", rows[26])
        c.hang_up()
        self.assertEqual(call.wait(), 0)

    def test_chat_both_ways_and_a_minute_more_at_the_menu(self):
        call = self.call()
        c = call.caller
        steps.to_menu(c)
        mon = self.monitor()
        mon.tmux.wait_for(steps.MENU_PROMPT)
        mon.tmux.wait_for(" 60 min.", row=27)
        mon.tmux.alt("=")
        mon.tmux.wait_for(" 61 min.", row=27)
        self.assertIn(" 61 ", self.listing().stdout.decode())
        mon.tmux.alt("c")
        c.expect("Sysop Chat Mode Entered...")
        c.expect("Hello Joe Caller, this is the Sysop.")
        mon.tmux.wait_for("Paused", row=27)
        self.assertIn("chat", self.listing().stdout.decode())
        mon.tmux.type("Hi there")
        c.expect("Hi there")
        c.send("hello sysop\r")
        mon.tmux.wait_for("Hi therehello sysop")
        mon.tmux.keys("Escape")
        c.expect("Sysop Chat Mode Ended.")
        # The call goes on at the menu.
        mon.tmux.wait_for("min.", row=27)
        c.send("4")
        self.assertEqual(call.wait(), 0)
        self.assertEqual(mon.status(), 0)

    def test_the_shell_key_is_the_consoles_alone(self):
        call = self.call()
        c = call.caller
        steps.to_menu(c)
        mon = self.monitor()
        mon.tmux.wait_for(steps.MENU_PROMPT)
        mon.tmux.alt("j")
        # The sysop at the monitor is told where the shell is.
        mon.tmux.wait_for("The shell (Alt-J) runs only at the call's own console.")
        c.pump(0.5)
        self.assertNotIn(b"The Sysop has shelled to DOS", c.text)
        mon.tmux.alt("h")  # the monitor's other keys still count
        self.assertTrue(c.wait_eof(10), "the line was not hung up")
        self.assertEqual(call.wait(), 0)

    def test_f10_from_a_second_monitor_sends_the_caller_back(self):
        call = self.call()
        c = call.caller
        c.expect(steps.ENTER_PROMPT)
        first, second = self.monitor(), self.monitor()
        first.tmux.wait_for(steps.ENTER_PROMPT)
        second.tmux.wait_for(steps.ENTER_PROMPT)
        second.tmux.keys("F10")
        c.expect("Sysop has requested that you return to The Sample Board, Springfield")
        self.assertEqual(call.wait(), 0)
        self.assertEqual(first.status(), 0)
        self.assertTrue(first.tmux.logged("Returning to BBS..."))
        self.assertEqual(second.status(), 0)


class Refusals(MonitorBase):
    def test_no_such_node(self):
        # A node that is not running; names that are no node at all are a bad
        # command line.
        for node, status in (("7", 1), ("7-123", 1), ("../1", 2), ("x", 2)):
            with self.subTest(node=node):
                env = harness.base_env({"ZARN_RUN_DIR": self.run_dir})
                r = subprocess.run([harness.BINARY, "--monitor=" + node], env=env,
                                   capture_output=True, timeout=30)
                self.assertEqual(r.returncode, status)
                self.assertIn(b"zarnkrow: ", r.stderr)
                self.assertEqual(r.stdout, b"")

    def test_the_node_option_names_the_socket(self):
        self.work.write("DOOR.SYS", harness.door_sys(name="Joe Caller"))
        call = Call(self, self.work, ["--node", "9", "DOOR.SYS"], line="stdio",
                    env={"ZARN_RUN_DIR": self.run_dir})
        call.caller.expect(steps.ENTER_PROMPT)
        self.wait_socket("9")
        self.assertEqual(self.listing().stdout.decode().splitlines()[1].split()[0], "9")
        call.caller.hang_up()
        self.assertEqual(call.wait(), 0)

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run the monitor as another user")
    def test_a_monitor_of_another_user_is_refused(self):
        call = self.call()
        c = call.caller
        c.expect(steps.ENTER_PROMPT)
        # The directory's mode keeps the other user out ...
        os.chmod(self.work.path, 0o755)
        mon = self.monitor(user=harness.NOBODY)
        self.assertEqual(mon.status(), 1)
        self.assertIn("permission denied", mon.stderr())
        # ... and with the door opened up by hand, the peer check still does.
        os.chmod(self.run_dir, 0o777)
        os.chmod(os.path.join(self.run_dir, "1"), 0o666)
        mon = self.monitor(user=harness.NOBODY)
        self.assertEqual(mon.status(), 1)
        self.assertIn("refused the monitor", mon.stderr())
        r = self.listing(user=harness.NOBODY)
        self.assertEqual((r.returncode, r.stdout), (0, b"No calls are running.\n"))
        self.assertTrue(call.alive())
        c.send("\r")
        c.expect("YOUR GAME STATISTICS")
        c.hang_up()
        self.assertEqual(call.wait(), 0)


class MonitorsThatGoAway(MonitorBase):
    def test_killing_a_monitor_mid_frame_leaves_the_call_running(self):
        call = self.call()
        c = call.caller
        c.expect(steps.ENTER_PROMPT)
        path = os.path.join(self.run_dir, "1")
        # One that sends half a key and goes; one that never reads a byte.
        half = socket.socket(socket.AF_UNIX)
        half.connect(path)
        half.sendall(b"\x00\x03K\x01")
        half.close()
        deaf = socket.socket(socket.AF_UNIX)
        deaf.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        deaf.connect(path)
        self.addCleanup(deaf.close)
        mon = self.monitor()
        mon.tmux.wait_for(steps.ENTER_PROMPT)
        c.send("\r")
        c.expect("YOUR GAME STATISTICS")
        # Screens keep coming while the monitor dies.
        c.send("\r")
        os.kill(mon.pid(), signal.SIGKILL)
        c.expect(steps.MENU_PROMPT)
        steps.start_game(c)
        self.assertTrue(call.alive())
        # A new monitor sees the card table whole.
        again = self.monitor()
        again.tmux.wait_for(steps.LEGEND_LAST)
        c.send("D")
        c.expect(steps.PLAY_AGAIN)
        c.hang_up()
        self.assertEqual(call.wait(), 0)
        self.assertFalse(os.path.exists(path))

    def test_a_stale_socket_is_replaced_and_every_end_removes_it(self):
        os.mkdir(self.run_dir, 0o700)
        stale = socket.socket(socket.AF_UNIX)
        stale.bind(os.path.join(self.run_dir, "1"))
        stale.close()  # a call that was killed leaves its socket behind
        for sig in (signal.SIGTERM, signal.SIGQUIT):
            with self.subTest(signal=sig):
                call = self.call()
                call.caller.expect(steps.ENTER_PROMPT)
                r = self.listing()
                self.assertIn("Joe Caller", r.stdout.decode())
                call.signal(sig)
                status = call.wait()
                self.assertIn(status, (0, -sig))
                self.assertEqual(os.listdir(self.run_dir), [])

    def test_the_error_trap_removes_the_socket(self):
        self.work.remove("ZARN.txt")
        call = self.call()
        c = call.caller
        steps.to_menu(c)
        c.send("3")
        c.expect("Program failure in ZARN KROW!")
        call.wait()
        self.assertEqual(os.listdir(self.run_dir), [])

    def test_two_calls_on_one_node(self):
        first = self.call()
        first.caller.expect(steps.ENTER_PROMPT)
        second = Call(self, self.work, ["DOOR.SYS"], line="stdio",
                      env={"ZARN_RUN_DIR": self.run_dir})
        second.caller.expect(steps.ENTER_PROMPT)
        name = "1-%d" % second.door_pid()
        self.wait_socket(name)
        self.assertIn(("this call's monitor is %s" % name).encode(), second.stderr())
        lines = self.listing().stdout.decode().splitlines()
        self.assertEqual([l.split()[0] for l in lines[1:]], ["1", name])
        for call in (first, second):
            call.caller.hang_up()
            self.assertEqual(call.wait(), 0)
        self.assertEqual(os.listdir(self.run_dir), [])


class RunDirectory(MonitorBase):
    """A run directory another user could write to would let that user plant
    or remove a call's socket: such a directory serves no monitor."""

    def refused(self, run_dir, why):
        call = self.call(run_dir=run_dir, socket_name=None)
        c = call.caller
        c.expect(steps.ENTER_PROMPT)
        c.send("\r")
        c.expect("YOUR GAME STATISTICS")  # the call goes on
        self.assertEqual(self.stderr_lines(call),
                         ["zarnkrow: no sysop monitor for this call: %s: %s" % (run_dir, why)])
        c.hang_up()
        self.assertEqual(call.wait(), 0)

    def test_a_directory_others_could_write_or_a_link_is_refused(self):
        shared = self.work.file("shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)  # as /tmp is
        group = self.work.file("group")
        os.mkdir(group)
        os.chmod(group, 0o770)
        private = self.work.file("private")  # where a planted link points
        os.mkdir(private, 0o700)
        link = self.work.file("link")
        os.symlink(private, link)
        for run_dir in (shared, group, link, link + "/"):
            with self.subTest(run_dir=run_dir):
                why = "is a symbolic link" if run_dir.startswith(link) else "group or others may write to it"
                self.refused(run_dir, why)
                self.assertEqual(os.listdir(private), [])

    @unittest.skipUnless(os.geteuid() == 0, "needs root to give the directory to another user")
    def test_a_directory_of_another_user_is_refused(self):
        os.mkdir(self.run_dir, 0o700)
        os.chown(self.run_dir, harness.NOBODY, harness.NOBODY)
        self.refused(self.run_dir, "belongs to another user")
        self.assertEqual(os.listdir(self.run_dir), [])

    def test_the_run_directory_is_made_private_whatever_the_umask(self):
        # With ZARN_RUN_DIR unset, run/ in the working directory.
        self.run_dir = self.work.file("run")
        call = self.call(run_dir="run", wrapper=("sh", "-c", 'umask 0277; exec "$@"', "sh"))
        call.caller.expect(steps.ENTER_PROMPT)
        self.assertEqual(os.stat(self.run_dir).st_mode & 0o777, 0o700)
        self.assertEqual(self.stderr_lines(call), [])
        call.caller.hang_up()
        self.assertEqual(call.wait(), 0)

    def test_only_a_dead_socket_of_the_doors_user_is_replaced(self):
        os.mkdir(self.run_dir, 0o700)
        # A second call killed outright left its socket; its process is gone.
        gone = subprocess.Popen(["true"])
        gone.wait()
        dead_second = os.path.join(self.run_dir, "1-%d" % gone.pid)
        left = socket.socket(socket.AF_UNIX)
        left.bind(dead_second)
        left.close()
        planted = [("a plain file", lambda path: open(path, "w").close())]
        if os.geteuid() == 0:
            def foreign_socket(path):
                s = socket.socket(socket.AF_UNIX)
                s.bind(path)
                s.close()
                os.lchown(path, harness.NOBODY, harness.NOBODY)
            planted.append(("another user's dead socket", foreign_socket))
        for what, plant in planted:
            with self.subTest(what=what):
                path = os.path.join(self.run_dir, "1")
                plant(path)
                before = os.lstat(path)
                call = self.call(socket_name=None)
                call.caller.expect(steps.ENTER_PROMPT)
                name = "1-%d" % call.door_pid()
                self.wait_socket(name)
                self.assertEqual(self.stderr_lines(call),
                                 ["zarnkrow: %s/1 is not a socket this call may replace; "
                                  "this call's monitor is %s" % (self.run_dir, name)])
                self.assertEqual(os.lstat(path).st_ino, before.st_ino)
                self.assertFalse(os.path.exists(dead_second))
                lines = self.listing().stdout.decode().splitlines()
                self.assertEqual([l.split()[0] for l in lines[1:]], [name])
                call.caller.hang_up()
                self.assertEqual(call.wait(), 0)
                self.assertEqual(os.listdir(self.run_dir), ["1"])
                os.unlink(path)


class CallsThatDoNotAnswer(MonitorBase):
    def test_a_stopped_call_is_left_out_and_never_holds_the_monitor(self):
        call = self.call()
        c = call.caller
        c.expect(steps.ENTER_PROMPT)
        call.signal(signal.SIGSTOP)
        self.addCleanup(lambda: call.alive() and call.signal(signal.SIGCONT))
        # Connections nobody accepts fill the stopped call's backlog.
        path = os.path.join(self.run_dir, "1")
        queued = []
        while len(queued) < 64:
            s = socket.socket(socket.AF_UNIX)
            s.setblocking(False)
            try:
                s.connect(path)
            except BlockingIOError:
                s.close()
                break
            queued.append(s)
        self.addCleanup(lambda: [s.close() for s in queued])
        self.assertLess(len(queued), 64)
        r = self.listing()
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stdout, b"No calls are running.\n")
        self.assertIn(b"zarnkrow: node 1 does not answer (stopped or busy); left out\n", r.stderr)
        env = harness.base_env({"ZARN_RUN_DIR": self.run_dir})
        r = subprocess.run([harness.BINARY, "--monitor", "1"], env=env, capture_output=True, timeout=30)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, b"zarnkrow: node 1 does not answer (stopped or busy)\n")
        for s in queued:
            s.close()
        call.signal(signal.SIGCONT)
        self.assertIn("Joe Caller", self.listing().stdout.decode())
        c.hang_up()
        self.assertEqual(call.wait(), 0)


class TheShell(MonitorBase):
    def test_the_call_answers_its_monitors_while_the_sysop_is_in_the_shell(self):
        call = self.call(console=True)
        c, con = call.caller, call.console
        c.expect(steps.ENTER_PROMPT)
        mon = self.monitor()
        mon.tmux.wait_for(steps.ENTER_PROMPT)
        con.alt("j")
        c.expect("The Sysop has shelled to DOS...")
        con.wait_for("Type EXIT to return to door")
        notice = "The sysop is in a shell at the call's console; the call waits."
        mon.tmux.wait_for(notice)
        r = self.listing()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode().splitlines()[1].split(), ["1", "Joe", "Caller", "60", "shell", "cp437"])
        # One that attaches during the shell is told as well; at 25 rows it
        # shows the console's own screen, the shell's banner on it.
        late = self.monitor(height=25)
        late.tmux.wait_for(notice, row=24)
        late.tmux.wait_for("Type EXIT to return to door")
        con.type("exit")
        con.keys("Enter")
        c.expect("The Sysop has Returned from DOS, Thanks for Waiting!")
        for m in (mon, late):
            m.tmux.wait_for("38400 BAUD (Fossil)")
            deadline = time.monotonic() + EXPECT_TIMEOUT
            while notice in m.tmux.screen_text() and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertNotIn(notice, m.tmux.screen_text())
        c.send("\r")
        c.expect("YOUR GAME STATISTICS")
        mon.tmux.wait_for("*** YOUR GAME STATISTICS ***")
        c.hang_up()
        self.assertEqual(call.wait(), 0)
        self.assertEqual(mon.status(), 0)


class NodeNames(MonitorBase):
    def test_a_call_named_by_a_process_id_above_65535_is_listed_and_attached(self):
        # No node in the drop file: the call is named by its process id.
        # This machine hands out smaller ids, so the call's socket is moved
        # to the name such a call has (the socket answers under any name).
        call = self.call(node="0", socket_name=None)
        c = call.caller
        c.expect(steps.ENTER_PROMPT)
        pid = str(call.door_pid())
        self.wait_socket(pid)
        os.rename(os.path.join(self.run_dir, pid), os.path.join(self.run_dir, "70000"))
        lines = self.listing().stdout.decode().splitlines()
        self.assertEqual(lines[1].split()[0], "70000")
        for written in ("70000", "070000"):
            with self.subTest(written=written):
                mon = self.monitor(node=written)
                mon.tmux.wait_for(steps.ENTER_PROMPT)
                mon.tmux.wait_for(" 60 min.", row=27)
                mon.tmux.run("send-keys", "-t", "zarn", "-H", "1d")  # Ctrl-]
                self.assertEqual(mon.status(pump=c), 0)
        os.rename(os.path.join(self.run_dir, "70000"), os.path.join(self.run_dir, pid))
        c.hang_up()
        self.assertEqual(call.wait(), 0)
        env = harness.base_env({"ZARN_RUN_DIR": self.run_dir})
        r = subprocess.run([harness.BINARY, "--monitor", "70000"], env=env, capture_output=True, timeout=30)
        self.assertEqual((r.returncode, r.stderr), (1, b"zarnkrow: no call is running on node 70000\n"))


if __name__ == "__main__":
    unittest.main()
