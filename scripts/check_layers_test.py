#!/usr/bin/env python3
"""The tree's checks on a scratch copy of the tree (ctest `layers_check`):
the layer check and the code map's check pass on the copy as it stands, and
each fault planted in it fails its check with a line that names it."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parent.parent
CHECK = ROOT / "scripts" / "check_layers.py"
CODE_MAP_CHECK = ROOT / "scripts" / "check_code_map.py"

# (what is planted, file under the copy's top, the line appended to it, a
# text the check's output names). Each plant is a fault on its own.
PLANTS = [
    ("upward, quoted", "src/term/output.cc", '#include "call/flow.h"', "term/output.cc:"),
    ("upward, angle brackets", "src/term/output.cc", "#include <call/flow.h>", "term includes call"),
    ("upward, relative", "src/door/chat.cc", '#include "../call/flow.h"', "door includes call"),
    ("upward from a header, spaced", "src/codec/screen.h", "  #  include <platform/process/clock.h>", "codec includes platform"),
    ("sideways, records to cards", "src/records/champion.cc", "#include <cards/deck.h>", "records includes cards"),
    ("the curses console from the rest of platform", "src/platform/process/clock_real.cc",
     '#include "platform/console/console_curses.h"', "platform includes curses"),
    ("the program from a library", "src/call/flow.cc", '#include "cli/options.h"', "call includes cli"),
    ("a folder no line holds", "src/extra/thing.cc", '#include "codec/screen.h"', "extra/thing.cc: no line"),
]


class LayerCheck(unittest.TestCase):
    def setUp(self):
        self.fresh_copy()

    def fresh_copy(self):
        scratch = tempfile.TemporaryDirectory(prefix="zarn-layers-")
        self.addCleanup(scratch.cleanup)
        self.top = pathlib.Path(scratch.name)
        shutil.copytree(ROOT / "src", self.top / "src",
                        ignore=lambda d, names: [n for n in names if not n.endswith((".h", ".cc")) and
                                                 not (pathlib.Path(d) / n).is_dir()])
        (self.top / "cmake").mkdir()
        shutil.copy(ROOT / "cmake" / "layers.txt", self.top / "cmake")
        shutil.copy(ROOT / "CODE-MAP.md", self.top)

    def check(self):
        run = subprocess.run([sys.executable, str(CHECK), str(self.top)], capture_output=True, text=True)
        return run.returncode, run.stdout

    def append(self, rel, line):
        path = self.top / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        with open(path, "a", encoding="latin-1") as f:
            f.write(line + "\n")

    def edit(self, rel, old, new):
        path = self.top / rel
        text = path.read_text(encoding="utf-8")
        self.assertIn(old, text)
        path.write_text(text.replace(old, new, 1), encoding="utf-8")

    def test_the_copy_as_it_stands_passes(self):
        self.assertEqual(self.check(), (0, ""))

    def test_each_planted_include_fails(self):
        for what, rel, line, named in PLANTS:
            with self.subTest(what):
                self.fresh_copy()
                self.append(rel, line)
                status, out = self.check()
                self.assertEqual(status, 1, out)
                self.assertIn(named, out)

    def test_tests_and_outside_headers_may_include_anything(self):
        self.append("src/term/output_test.cc", "#include <call/flow.h>")
        self.append("src/testing/fakes.h", '#include "call/flow.h"')
        self.append("src/codec/cp437.cc", "#include <sys/stat.h>")
        self.assertEqual(self.check(), (0, ""))

    def test_the_table_keeps_only_uses_that_are_needed_and_in_order(self):
        cases = [
            ("a use no include needs", "call      call/                    cards records",
             "call      call/                    cards records league", "no file of call includes it"),
            ("a use another use reaches", "cards     cards/                   game",
             "cards     cards/                   game door", "cards uses door, which game reaches already"),
            ("a use below it", "codec     codec/", "codec     codec/  term", "codec uses term, which is not a line above"),
        ]
        for what, old, new, named in cases:
            with self.subTest(what):
                self.fresh_copy()
                self.edit("cmake/layers.txt", old, new)
                self.edit("CODE-MAP.md", old, new)  # the map in step, so only the table is at fault
                status, out = self.check()
                self.assertEqual(status, 1, out)
                self.assertIn(named, out)

    def test_a_code_map_out_of_step_fails(self):
        self.edit("CODE-MAP.md", "league    league/                  records",
                  "league    league/                  records term")
        status, out = self.check()
        self.assertEqual(status, 1, out)
        self.assertIn("CODE-MAP.md: the ```layers block differs", out)


class CodeMapCheck(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="zarn-map-")
        self.addCleanup(scratch.cleanup)
        self.top = pathlib.Path(scratch.name) / "tree"
        shutil.copytree(ROOT, self.top, ignore=lambda d, names: [
            n for n in names if n in (".git", "__pycache__") or
            (pathlib.Path(d) == ROOT and n.startswith(("build", "play")) and (ROOT / n).is_dir())])

    def check(self):
        run = subprocess.run([sys.executable, str(CODE_MAP_CHECK), str(self.top)], capture_output=True, text=True)
        return run.returncode, run.stdout

    def test_the_copy_as_it_stands_passes(self):
        self.assertEqual(self.check(), (0, ""))

    def test_each_fault_fails(self):
        lines = (self.top / "CODE-MAP.md").read_text(encoding="utf-8")
        cases = [
            ("a file no line names", lambda: (self.top / "src/door/extra.cc").write_text(""),
             "src/door/extra.cc is not named"),
            ("a test with no source beside it", lambda: (self.top / "src/door/extra_test.cc").write_text(""),
             "src/door/extra_test.cc is not named"),
            ("a line for a file that is gone", lambda: (self.top / "src/door/chat.h").unlink() or
             (self.top / "src/door/chat.cc").unlink(), "src/door/chat.* is not in the tree"),
            ("a line too long", lambda: (self.top / "CODE-MAP.md").write_text(
                lines.replace("- `chat.*` the", "- `chat.*` " + "very " * 40 + "the"), encoding="utf-8"),
             "more than 160"),
        ]
        for what, plant, named in cases:
            with self.subTest(what):
                self.setUp()
                plant()
                status, out = self.check()
                self.assertEqual(status, 1, out)
                self.assertIn(named, out)


if __name__ == "__main__":
    unittest.main(verbosity=2)
