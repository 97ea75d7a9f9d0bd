#!/usr/bin/env python3
"""Checks that every production file of src/ includes only its own folder and
the folders below it: codec (pure byte codecs), platform (the operating
system), monitor, term, door, call, then records and cards
(which never include each other; records uses only codec, platform and
term, so it links no door and no curses), then league, then game, then main.cc; the command line
(cli) uses only the platform and the monitor, and only main.cc includes it.

Test files (*_test.cc, test_support.*, src/testing/ and src/system/)
may reach any folder.
Exits 1 and names each include that points up or sideways."""
import pathlib
import re
import sys

# The folders each folder may include besides itself.
ALLOWED = {
    "codec": set(),
    "platform": {"codec"},
    "monitor": {"codec", "platform"},
    "term": {"codec", "platform", "monitor"},
    "door": {"codec", "platform", "monitor", "term"},
    "call": {"codec", "platform", "monitor", "term", "door"},
    "records": {"codec", "platform", "term"},
    "cards": {"codec", "platform", "monitor", "term", "door", "call"},
    "league": {"codec", "platform", "monitor", "term", "door", "call", "records"},
    "game": {"codec", "platform", "monitor", "term", "door", "call", "records", "cards", "league"},
    "cli": {"codec", "platform", "monitor"},
    "main": {"codec", "platform", "monitor", "term", "door", "call", "records", "cards", "league", "game", "cli"},
}
# Folders of test code alone: the test-support library and the system tests.
TEST_FOLDERS = {"testing", "system"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"')


def is_test(path: pathlib.Path) -> bool:
    name = path.name
    return name.endswith("_test.cc") or name.startswith("test_support.")


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cc") or is_test(path):
            continue
        rel = path.relative_to(src)
        folder = rel.parts[0] if len(rel.parts) > 1 else "main"
        if folder in TEST_FOLDERS:
            continue
        if folder not in ALLOWED:
            faults.append(f"{rel}: folder {folder} has no place in the layer order")
            continue
        for number, line in enumerate(path.read_text(encoding="latin-1").splitlines(), 1):
            m = INCLUDE.match(line)
            if m and m.group(1) != folder and m.group(1) not in ALLOWED[folder]:
                faults.append(f"{rel}:{number}: {folder} includes {m.group(1)}")
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
