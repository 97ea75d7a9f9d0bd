#!/usr/bin/env bash
# Measures a real run of the door: start-up, memory, idle CPU, key latency and
# write calls per screen, then the same with a sysop monitor attached and 100
# calls at once, and the first screen after the terminal question of
# DOOR_CHARSET=auto (takes about five minutes).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh strace python3
# A folder of its own: a Release build, apart from play.sh's build-play/.
cmake --preset perf >/dev/null
cmake --build build-perf -j"$(nproc)" --target zarnkrow
ZARN_BINARY="$(pwd)/build-perf/zarnkrow" python3 scripts/perf.py
python3 scripts/perf_terminal.py
