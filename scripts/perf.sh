#!/usr/bin/env bash
# Measures a real run of the door: start-up, memory, idle CPU, key latency and
# write calls per screen (takes about a minute).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh strace python3
# A folder of its own: a Release build, apart from play.sh's build-play/.
cmake -S . -B build-perf -DZARN_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-perf -j"$(nproc)" --target zarnkrow
ZARN_BINARY="$(pwd)/build-perf/zarnkrow" python3 scripts/perf.py
