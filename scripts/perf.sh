#!/usr/bin/env bash
# Measures a real run of the door: start-up, memory, idle CPU, key latency and
# write calls per screen (takes about a minute).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh strace python3
cmake -S . -B build -DZARN_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target zarnkrow
python3 scripts/perf.py
