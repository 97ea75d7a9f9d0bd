#!/usr/bin/env bash
# Builds the benchmarks in build-bench/ (Release) and runs them. Arguments go
# to the benchmark binary, e.g. --benchmark_filter=BM_emulator.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

missing=()
for package in libbenchmark-dev libvterm-dev; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update
  "${sudo[@]}" apt-get install -y "${missing[@]}"
fi

cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DZARN_BENCH=ON -DZARN_TESTS=OFF
cmake --build "$root/build-bench" -j"$(nproc)" --target zarn_bench
"$root/build-bench/zarn_bench" "$@"
