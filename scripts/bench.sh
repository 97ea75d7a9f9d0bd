#!/usr/bin/env bash
# Builds the benchmarks in build-bench/ (Release) and runs them. Arguments go
# to the benchmark binary, e.g. --benchmark_filter=BM_emulator.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$root/scripts/deps.sh" libbenchmark-dev libvterm-dev libsodium-dev

cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DZARN_BENCH=ON -DZARN_TESTS=OFF
cmake --build "$root/build-bench" -j"$(nproc)" --target zarn_bench
"$root/build-bench/zarn_bench" "$@"
