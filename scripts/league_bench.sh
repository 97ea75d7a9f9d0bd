#!/usr/bin/env bash
# Builds the door (Release, build-bench-league/) and measures the league's
# tosses on real runs: scripts/league_bench.py. Arguments go to the script
# (MEMBERS ROWS, 500 and 50 by default; ROWS "max": the largest packets the
# format allows, 2,000 rows in 64 KiB, for the peak memory).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh" libsodium-dev python3 time
cmake -S "$root" -B "$root/build-bench-league" -DCMAKE_BUILD_TYPE=Release -DZARN_TESTS=OFF >/dev/null
cmake --build "$root/build-bench-league" -j8 --target zarnkrow
python3 "$root/scripts/league_bench.py" "$root/build-bench-league/zarnkrow" "$@"
