"""The Debian package: `bash scripts/package.sh` builds it (lintian with no
errors), `dpkg -i` installs it in Debian's games layout, the installed door
answers --version and --help, and `dpkg -r` takes every file away again.

It installs on this machine, so it runs as root only, and never over a
zarnkrow package that was installed before it."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness

# What the package must hold, and where Debian puts a game's files.
EXPECTED = [
    "./usr/games/zarnkrow",
    "./usr/share/games/zarnkrow/ZARN.CFG",
    "./usr/share/games/zarnkrow/ZARN.dat",
    "./usr/share/games/zarnkrow/champion.txt",
    "./usr/share/games/zarnkrow/ZARN.txt",
    "./usr/share/games/zarnkrow/reset-scores.sh",
    "./usr/share/games/zarnkrow/examples/enigma-stdio.hjson",
    "./usr/share/games/zarnkrow/examples/enigma-socket.hjson",
    "./usr/share/games/zarnkrow/examples/synchronet-stdio.ini",
    "./usr/share/games/zarnkrow/examples/synchronet-socket.ini",
    "./usr/share/games/zarnkrow/examples/DOOR32.SYS",
    "./usr/share/games/zarnkrow/examples/DOOR.SYS",
    "./usr/share/games/zarnkrow/examples/binkd-hub.cfg",
    "./usr/share/games/zarnkrow/examples/binkd-node.cfg",
    "./usr/share/man/man6/zarnkrow.6.gz",
    "./usr/share/doc/zarnkrow/copyright",
    "./usr/share/doc/zarnkrow/changelog.gz",
]


def run(argv, **kw):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600,
                          **kw)


def package_status():
    q = run(["dpkg-query", "-W", "-f=${Status}", "zarnkrow"])
    return q.stdout.decode().strip() if q.returncode == 0 else ""


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("dpkg"),
                     "installs a package: root on a Debian system only")
class DebianPackage(unittest.TestCase):

    def setUp(self):
        if package_status().endswith(" installed"):
            self.skipTest("a zarnkrow package is installed here already; not touched")

    def build(self):
        build = tempfile.mkdtemp(prefix="zarn-package-")
        self.addCleanup(shutil.rmtree, build, True)
        env = dict(os.environ, ZARN_PACKAGE_DIR=build)
        out = run(["bash", os.path.join(harness.SOURCE_DIR, "scripts", "package.sh")], env=env)
        text = out.stdout.decode(errors="replace")
        self.assertEqual(out.returncode, 0, text)
        self.assertNotRegex(text, r"(?m)^E: ")  # lintian's errors
        deb = text.strip().splitlines()[-1]
        arch = run(["dpkg", "--print-architecture"]).stdout.decode().strip()
        self.assertEqual(os.path.basename(deb),
                         "zarnkrow_%s_%s.deb" % (harness.project_version(), arch))
        return deb

    def test_build_install_run_remove(self):
        deb = self.build()
        listing = run(["dpkg-deb", "-c", deb]).stdout.decode()
        paths = [line.split()[-1] for line in listing.splitlines()]
        for path in EXPECTED:
            self.assertIn(path, paths)
        # Nothing outside /usr, nothing in the plain install's places.
        self.assertTrue(all(p.startswith("./usr/") or p == "./" for p in paths), paths)
        self.assertFalse([p for p in paths if p.startswith(("./usr/bin", "./usr/local",
                                                            "./usr/share/zarnkrow"))])
        control = run(["dpkg-deb", "-f", deb, "Depends", "Section"]).stdout.decode()
        self.assertRegex(control, r"Depends: .*libc6")  # found by dpkg-shlibdeps
        self.assertIn("Section: games", control)

        self.addCleanup(run, ["dpkg", "-r", "zarnkrow"])
        out = run(["dpkg", "-i", deb])
        self.assertEqual(out.returncode, 0, out.stdout.decode(errors="replace"))
        installed = [p for p in run(["dpkg", "-L", "zarnkrow"]).stdout.decode().splitlines()
                     if os.path.isfile(p)]
        self.assertIn("/usr/games/zarnkrow", installed)

        version = run(["/usr/games/zarnkrow", "--version"])
        self.assertEqual(version.returncode, 0)
        self.assertEqual(version.stdout.decode(), "zarnkrow %s\n" % harness.project_version())
        usage = run(["/usr/games/zarnkrow", "--help"])
        self.assertEqual(usage.returncode, 0)
        self.assertIn(b"--line", usage.stdout)
        man = run(["gzip", "-dc", "/usr/share/man/man6/zarnkrow.6.gz"]).stdout.decode()
        self.assertIn("/usr/share/games/zarnkrow/examples/", man.replace("\\", ""))
        # The call by hand names the door as installed.
        self.assertIn("/usr/games/zarnkrow --line stdio", man.replace("\\", ""))

        out = run(["dpkg", "-r", "zarnkrow"])
        self.assertEqual(out.returncode, 0, out.stdout.decode(errors="replace"))
        self.assertEqual([p for p in installed if os.path.lexists(p)], [])
        for folder in ("/usr/share/games/zarnkrow", "/usr/share/doc/zarnkrow"):
            self.assertFalse(os.path.lexists(folder), folder)
        # No configuration files were kept: the package is gone, not half-removed.
        self.assertNotRegex(package_status(), r"config-files| installed$")


if __name__ == "__main__":
    unittest.main()
