#!/usr/bin/env python3
"""Runs the end-to-end tests against a built door.

    python3 e2e/run.py PATH/TO/zarnkrow [GROUP ...] [-k PATTERN]

A group is a file test_GROUP.py beside this one (road, ends, clock, sysop,
clone, charset, lines, monitor, examples, package, pages, league, league_trust); all run when none is named. CTest finds the
same files and runs one group per entry, so they run side by side.
"""
import glob
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

# The groups are the files: one list, which CMakeLists.txt reads the same way.
GROUPS = {os.path.basename(p)[len("test_"):-len(".py")]: os.path.basename(p)[:-len(".py")]
          for p in sorted(glob.glob(os.path.join(HERE, "test_*.py")))}


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    import harness
    harness.BINARY = os.path.abspath(argv[1])
    if not os.access(harness.BINARY, os.X_OK):
        print("no door at %s" % harness.BINARY, file=sys.stderr)
        return 2
    rest = argv[2:]
    patterns = []
    while "-k" in rest:
        i = rest.index("-k")
        patterns.append(rest[i + 1])
        del rest[i:i + 2]
    groups = rest or list(GROUPS)
    loader = unittest.TestLoader()
    if patterns:
        loader.testNamePatterns = ["*%s*" % p for p in patterns]
    suite = unittest.TestSuite()
    for group in groups:
        if group not in GROUPS:
            print("unknown group %s" % group, file=sys.stderr)
            return 2
        suite.addTests(loader.loadTestsFromName(GROUPS[group]))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
