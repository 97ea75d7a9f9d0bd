#!/usr/bin/env bash
# Builds the benchmarks in build-bench/ (Release) and runs them. Arguments go
# to the benchmark binary, e.g. --benchmark_filter=BM_emulator.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$root/scripts/deps.sh" libbenchmark-dev libvterm-dev libsodium-dev

(cd "$root" && cmake --preset bench)
(cd "$root" && cmake --build --preset bench -j"$(nproc)")
"$root/build-bench/zarn_bench" "$@"
