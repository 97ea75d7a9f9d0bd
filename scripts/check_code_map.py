#!/usr/bin/env python3
"""Checks CODE-MAP.md against the tree: every file is named (a unit test
x_test.cc beside a source x.* needs no line of its own), every line's first
file exists, and no line runs over 160 characters.

A section `## FOLDER ...` names files of FOLDER (`## The top ...`, whose
first word is no folder, those of the top); a name is a file (`flow.h`), a
header and its source (`flow.*`) or a folder (`corpus/`). Usage:
check_code_map.py [ROOT]. Exits 1 and names each fault."""
import pathlib
import re
import subprocess
import sys

MAX_LINE = 160
# What is never part of the tree: the build trees and play directories at
# the top, git's and Python's own files, temporaries.
SKIPPED_TOP = re.compile(r"^(build|play)")
SKIPPED_DIRS = re.compile(r"^(\.git|__pycache__)$")
SKIPPED_FILES = re.compile(r"\.tmp|\.pyc$|^\.git$")
NAME = re.compile(r"`([\w.+*-]+(?:/[\w.+*-]+)*/?)`")


def tree_files(root: pathlib.Path) -> list:
    """The tree's files: git's own list (what .gitignore leaves) in a work
    tree, otherwise every file but the build trees and the like."""
    if (root / ".git").exists():
        listed = subprocess.run(["git", "-C", str(root), "ls-files", "--cached", "--others", "--exclude-standard"],
                                capture_output=True, text=True)
        if listed.returncode == 0:
            return sorted(f for f in listed.stdout.splitlines() if (root / f).is_file())
    files = []
    for path in sorted(root.rglob("*")):
        rel = path.relative_to(root)
        if path.is_dir() or any(SKIPPED_DIRS.match(part) for part in rel.parts[:-1]):
            continue
        if (len(rel.parts) > 1 and SKIPPED_TOP.match(rel.parts[0])) or SKIPPED_FILES.search(rel.name):
            continue
        files.append(rel.as_posix())
    return files


def names(root: pathlib.Path, text: str):
    """The paths the map names, and each line's first file with its line number."""
    named, firsts = set(), []
    folder = ""
    for number, line in enumerate(text.splitlines(), 1):
        heading = re.match(r"^## (\S+)", line)
        if heading:
            folder = heading.group(1) if (root / heading.group(1)).is_dir() else ""
            continue
        if not line.startswith("- "):
            continue
        found = [m for m in NAME.findall(line) if "." in m or m.endswith("/")]
        for i, name in enumerate(found):
            path = f"{folder}/{name}" if folder else name
            named.add(path)
            if i == 0:
                firsts.append((number, path))
    return named, firsts


def is_named(path: str, named: set, files: set) -> bool:
    if path in named:
        return True
    stem = path.rsplit(".", 1)[0] if "." in path.rsplit("/", 1)[-1] else path
    if stem.split("/")[-1] and f"{stem}.*" in named:
        return True
    if any(n.endswith("/") and path.startswith(n) for n in named):
        return True
    if path.endswith("_test.cc"):
        source = path[: -len("_test.cc")]
        return f"{source}.h" in files or f"{source}.cc" in files
    return False


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    text = (root / "CODE-MAP.md").read_text(encoding="utf-8")
    files = tree_files(root)
    named, firsts = names(root, text)
    faults = [f"CODE-MAP.md: {path} is not named" for path in files if not is_named(path, named, set(files))]
    for number, path in firsts:
        pattern = path[:-2] if path.endswith(".*") else None
        exists = (root / path).exists() or (pattern and any(f.startswith(pattern + ".") for f in files))
        if not exists:
            faults.append(f"CODE-MAP.md:{number}: {path} is not in the tree")
    for number, line in enumerate(text.splitlines(), 1):
        if len(line) > MAX_LINE:
            faults.append(f"CODE-MAP.md:{number}: {len(line)} characters, more than {MAX_LINE}")
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
