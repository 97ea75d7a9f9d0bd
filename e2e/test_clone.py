"""Fresh-clone proof: the README's commands work in a clone of the
repository, so a file left out of git or an install step missing from the
scripts fails here. The manual page is read as man renders it.

The play command runs in a tmux pane (a real terminal) until the title
shows, and the caller at the console leaves through the menu. The test
command itself would start this suite again, so the clone builds two of
the test programs without the sanitizers and runs their tests.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import harness

BUILD_TIMEOUT = 200


class FreshClone(unittest.TestCase):
    def setUp(self):
        top = subprocess.run(["git", "-C", harness.SOURCE_DIR, "rev-parse", "--show-toplevel"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if top.returncode != 0:
            self.skipTest("the sources are not a git work tree")
        self.top = top.stdout.strip()
        self.tmp = tempfile.mkdtemp(prefix="zarn-clone-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.clone = os.path.join(self.tmp, "zarnkrow")
        # Objects copied, not hard-linked: a git writing the same object
        # store meanwhile (another work tree's commit) fails a linking clone.
        subprocess.run(["git", "clone", "--quiet", "--no-hardlinks", self.top, self.clone], check=True,
                       timeout=120)
        self.jobs = str(max(2, os.cpu_count() or 2))

    def run_step(self, argv, timeout):
        started = time.monotonic()
        r = subprocess.run(argv, cwd=self.clone, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=timeout,
                           env=dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL=self.jobs))
        out = r.stdout.decode(errors="replace")
        self.assertEqual(r.returncode, 0, "%s failed:\n%s" % (" ".join(argv), out[-4000:]))
        sys.stderr.write("  %s: %.0f s\n" % (" ".join(argv[:3]), time.monotonic() - started))
        return out

    def test_play_command_then_the_tests_build_and_pass(self):
        self.play()
        # The README's presets, without the sanitizers to keep it short.
        self.run_step(["cmake", "--preset", "test", "-DZARN_SANITIZE=OFF"], 120)
        # Two of the test programs: enough to prove the test tools install and
        # build, in a bounded time (all of them take minutes on two cores).
        self.run_step(["cmake", "--build", "--preset", "test", "-j", self.jobs, "--target", "term_tests",
                       "door_tests"], BUILD_TIMEOUT)
        out = self.run_step(["ctest", "--test-dir", "build-test", "-E", "^e2e|_NOT_BUILT$", "-j",
                             self.jobs, "--timeout", "60", "--output-on-failure"], 120)
        self.assertIn("100% tests passed", out)
        self.assertNotIn("No tests were found", out)
        # `ctest --preset unit` is every unit test and no system or e2e one.
        listed = self.run_step(["ctest", "--preset", "unit", "-N"], 60)
        self.assertIn("LocalTerminal.", listed)
        self.assertIn("layers", listed)
        self.assertNotIn("e2e_", listed)
        self.assertNotIn("system.", listed)

    def test_plain_install_without_googletest(self):
        """The README's install line on a machine without GoogleTest: the door
        alone builds, optimised, and installs stripped into a prefix."""
        prefix = os.path.join(self.tmp, "prefix")
        out = self.run_step(["cmake", "-S", ".", "-B", "build-plain",
                             "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE"], 120)
        self.assertIn("GoogleTest not found: the tests are skipped", out)
        self.run_step(["cmake", "--build", "build-plain", "-j", self.jobs], BUILD_TIMEOUT)
        with open(os.path.join(self.clone, "build-plain", "CMakeCache.txt")) as f:
            self.assertTrue("CMAKE_BUILD_TYPE:STRING=Release\n" in f.read(), "not a Release build")
        self.assertFalse(os.path.exists(os.path.join(self.clone, "build-plain", "door_tests")))
        self.run_step(["cmake", "--install", "build-plain", "--prefix", prefix, "--strip"], 60)
        door = os.path.join(prefix, "bin", "zarnkrow")
        version = harness.project_version(self.clone)
        r = subprocess.run([door, "--version"], stdout=subprocess.PIPE, timeout=10)
        self.assertEqual((r.returncode, r.stdout), (0, ("zarnkrow %s\n" % version).encode()))
        r = subprocess.run([door, "--help"], stdout=subprocess.PIPE, timeout=10)
        self.assertEqual(r.returncode, 0)
        self.assertIn(b"Usage: zarnkrow [OPTION]... [DROPFILE]", r.stdout)
        with open(os.path.join(prefix, "share", "man", "man6", "zarnkrow.6")) as f:
            self.assertIn('"Zarn Krow %s"' % version, f.readline())
        for name in ("ZARN.CFG", "ZARN.dat", "champion.txt", "ZARN.txt"):
            self.assertTrue(os.path.exists(os.path.join(prefix, "share", "zarnkrow", name)), name)
        # Stripped: no symbol table left in the installed binary.
        sections = subprocess.run(["readelf", "-S", door], stdout=subprocess.PIPE, text=True)
        self.assertNotIn(".symtab", sections.stdout)

    def play(self):
        started = time.monotonic()
        tmux = harness.Tmux(self)
        status = os.path.join(tmux.dir, "status")
        script = ('cd "%s" && bash scripts/play.sh; echo $? > "%s.tmp"; mv "%s.tmp" "%s"; '
                  "sleep 600" % (self.clone, status, status, status))
        tmux.run("new-session", "-d", "-s", "zarn", "-x", "80", "-y", "25",
                 "env LC_ALL=C.UTF-8 CMAKE_BUILD_PARALLEL_LEVEL=%s sh -c '%s'" %
                 (self.jobs, script))
        try:
            tmux.wait_for("Press [ENTER] to continue...", timeout=BUILD_TIMEOUT)
        except AssertionError:
            if os.path.exists(status):
                self.fail("the play command ended with status %s before the title:\n%s" %
                          (open(status).read().strip(), tmux.screen_text()))
            raise
        tmux.keys("Enter")
        tmux.wait_for("Your name was not found in the data")
        tmux.keys("Enter")
        tmux.wait_for("YOUR GAME STATISTICS")
        tmux.keys("Enter")
        tmux.wait_for("of your choice:")
        tmux.type("4")
        self.assertEqual(tmux.wait_file("status", timeout=30), "0", tmux.screen_text())
        with open(os.path.join(self.clone, "play", "ZARN.dat"), "rb") as f:
            self.assertIn(b'"SYSOP"', f.read())
        sys.stderr.write("  play command: %.0f s\n" % (time.monotonic() - started))


class ManualPage(unittest.TestCase):
    """The installed manual page, as man shows it."""

    def rendered(self):
        groff = shutil.which("groff")
        if groff is None:
            self.skipTest("groff is not installed (scripts/test.sh installs it)")
        # The page as the build configured it (with the program's version),
        # beside the door.
        page = os.path.join(os.path.dirname(harness.BINARY), "zarnkrow.6")
        r = subprocess.run([groff, "-man", "-Tascii", "-P-c", "-P-b", "-P-u", "-ww", page],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        self.assertEqual(r.stderr, b"", "groff warns about the page")
        return " ".join(r.stdout.decode("ascii", errors="replace").split())

    def test_the_serial_device_of_port_n_reads_as_a_device_name(self):
        text = self.rendered()
        self.assertIn("N means /dev/ttyS<N-1>.", text)
        self.assertNotIn("ttySN", text)

    def test_the_page_shows_the_programs_version(self):
        version = harness.project_version()
        text = self.rendered()
        self.assertIn("Shows the version (%s)" % version, text)
        self.assertIn("Zarn Krow %s" % version, text)
        self.assertNotIn("@PROJECT_VERSION@", text)


if __name__ == "__main__":
    unittest.main()
