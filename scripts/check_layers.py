#!/usr/bin/env python3
"""Checks the tree against its layer graph, cmake/layers.txt (the table the
CMake link lines are made from):

- every production file of src/ includes only its own library and the
  libraries its line reaches, whether the include is written "door/door.h",
  <door/door.h> or "../door/door.h" (every library has -I src, so each
  spelling compiles from any folder);
- every use a line declares is needed: some file of the library includes
  the used library itself, and no other use of the line reaches it already;
- CODE-MAP.md shows the table as it stands (its ```layers block).

Test files (*_test.cc, test_support.*, src/testing/ and src/system/) may
reach any library. Usage: check_layers.py [ROOT], ROOT the tree's top
(default: this script's tree). Exits 1 and names each fault."""
import pathlib
import re
import sys

# Folders of test code alone: the test-support library and the system tests.
TEST_FOLDERS = {"testing", "system"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


class Table:
    """The graph of cmake/layers.txt: names in order, sources, uses."""

    def __init__(self, text: str):
        self.lines = [line.split() for line in text.splitlines() if line[:1].isalpha()]
        self.names = [fields[0] for fields in self.lines]
        self.uses = {fields[0]: fields[2:] for fields in self.lines}
        self.folders = {}   # folder -> the library of the folder's files
        self.files = {}     # "folder/stem" -> a one-file library
        self.program = {}   # "main.cc" -> its name
        for name, sources, *_ in self.lines:
            if sources.endswith("/"):
                self.folders[sources[:-1]] = name
            elif sources.endswith(".cc"):
                self.program[sources] = name
            else:
                self.files[sources] = name

    def library_of(self, rel: pathlib.PurePosixPath):
        """The library a path under src/ belongs to, None if no line names it."""
        if len(rel.parts) == 1:
            return self.program.get(rel.name)
        stem = "/".join(rel.parts[:-1] + (rel.name.split('.')[0],))
        return self.files.get(stem, self.folders.get(rel.parts[0]))

    def reach(self, name: str) -> set:
        """The libraries a line's uses reach, the line itself left out."""
        seen, todo = set(), list(self.uses.get(name, []))
        while todo:
            use = todo.pop()
            if use not in seen:
                seen.add(use)
                todo.extend(self.uses.get(use, []))
        return seen

    def shown(self) -> list:
        return [" ".join(fields) for fields in self.lines]


def is_test(rel: pathlib.PurePosixPath) -> bool:
    name = rel.name
    return rel.parts[0] in TEST_FOLDERS or name.endswith("_test.cc") or name.startswith("test_support.")


def included(src: pathlib.Path, path: pathlib.Path, quote: str, target: str):
    """The path under src/ an include names, None for one from outside src/
    (<sys/stat.h>, <gtest/gtest.h>)."""
    if quote == '"':
        beside = (path.parent / target).resolve()
        if beside.is_file() and beside.is_relative_to(src.resolve()):
            return pathlib.PurePosixPath(beside.relative_to(src.resolve()).as_posix())
    rel = pathlib.PurePosixPath(target)
    if len(rel.parts) > 1 and (src / rel.parts[0]).is_dir():
        return rel
    return None


def table_faults(table: Table) -> list:
    faults = []
    for index, name in enumerate(table.names):
        for use in table.uses[name]:
            if use not in table.names[:index]:
                faults.append(f"cmake/layers.txt: {name} uses {use}, which is not a line above it")
    return faults


def code_map_faults(root: pathlib.Path, table: Table) -> list:
    text = (root / "CODE-MAP.md").read_text(encoding="utf-8")
    block = re.search(r"^```layers\n(.*?)^```", text, re.M | re.S)
    if not block:
        return ["CODE-MAP.md: no ```layers block shows cmake/layers.txt"]
    shown = [" ".join(line.split()) for line in block.group(1).splitlines() if line.strip()]
    if shown != table.shown():
        return ["CODE-MAP.md: the ```layers block differs from cmake/layers.txt"]
    return []


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    src = root / "src"
    table = Table((root / "cmake" / "layers.txt").read_text(encoding="utf-8"))
    faults = table_faults(table) + code_map_faults(root, table)
    includes = {name: set() for name in table.names}  # the libraries each one includes
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cc"):
            continue
        rel = pathlib.PurePosixPath(path.relative_to(src).as_posix())
        if is_test(rel):
            continue
        own = table.library_of(rel)
        if own is None:
            faults.append(f"{rel}: no line of cmake/layers.txt holds it")
            continue
        allowed = table.reach(own) | {own}
        for number, line in enumerate(path.read_text(encoding="latin-1").splitlines(), 1):
            m = INCLUDE.match(line)
            target = m and included(src, path, m.group(1), m.group(2))
            if not target:
                continue
            other = table.library_of(target)
            if other is None:
                faults.append(f"{rel}:{number}: includes {target}, which no line of cmake/layers.txt holds")
                continue
            includes[own].add(other)
            if other not in allowed:
                faults.append(f"{rel}:{number}: {own} includes {other} ({target}), which its line does not reach")
    for name in table.names:
        for use in table.uses[name]:
            if use not in includes[name]:
                faults.append(f"cmake/layers.txt: {name} uses {use}, but no file of {name} includes it: drop the use")
            for other in table.uses[name]:
                if other != use and use in table.reach(other):
                    faults.append(f"cmake/layers.txt: {name} uses {use}, which {other} reaches already")
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
