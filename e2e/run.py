#!/usr/bin/env python3
"""Runs the end-to-end tests against a built door.

    python3 e2e/run.py PATH/TO/zarnkrow [GROUP ...] [-k PATTERN]

Groups: road, ends, clock, sysop, clone, charset, lines, monitor, examples, package, pages, league (all
when none is named). CTest runs
one group per entry so they run side by side.
"""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

GROUPS = {
    "road": "test_road",
    "ends": "test_ends",
    "clock": "test_clock",
    "sysop": "test_sysop",
    "clone": "test_clone",
    "charset": "test_charset",
    "lines": "test_lines",
    "monitor": "test_monitor",
    "examples": "test_examples",
    "package": "test_package",
    "pages": "test_pages",
    "league": "test_league",
}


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
