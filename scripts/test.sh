#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# tmux and faketime drive the end-to-end tests (e2e/), tzdata gives their
# summer-time calls a real zone, groff renders the manual page, git makes the
# fresh-clone test; dpkg-dev, file and lintian build and check the Debian
# package; Chromium and a monospaced font draw the score pages; binkd carries
# the league's packets between the BBSes of e2e/test_league.py and strace
# kills its tosses at chosen calls.
bash scripts/deps.sh tmux faketime tzdata groff-base git python3 dpkg-dev file lintian chromium fonts-dejavu-core binkd strace libsodium-dev
# The build trees are declared once, in CMakePresets.json.
cmake --preset test >/dev/null
cmake --build --preset test -j"$(nproc)"
# The libFuzzer targets, FUZZ_SECONDS (default 30) each, run side by side.
bash scripts/fuzz.sh
# GoogleTest is optional for a plain build; here a missing one must fail.
ctest --preset test -j"$(nproc)"
