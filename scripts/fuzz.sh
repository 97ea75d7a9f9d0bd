#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build-fuzz/ and runs
# each one for FUZZ_SECONDS (default 30), all at once, each on a copy of
# its seed corpus so that the repository's corpus never grows. Fails when any
# target finds a fault; its reproducer and log are left in build-fuzz/runs/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-30}"

bash scripts/deps.sh clang libclang-rt-dev libsodium-dev

(cd fuzz && cmake --preset fuzz >/dev/null)
cmake --build build-fuzz -j"$(nproc)"
# The targets are named once, in fuzz/CMakeLists.txt, which lists them here.
mapfile -t targets < build-fuzz/targets.txt

runs="$PWD/build-fuzz/runs"
rm -rf "$runs"
mkdir -p "$runs"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$runs/$t/corpus"
  cp fuzz/corpus/"$t"/* "$runs/$t/corpus/"
  # Crash files land in the run's own folder (libFuzzer writes them to the
  # working directory).
  (cd "$runs/$t" && exec ../../fuzz_"$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
     -print_final_stats=1 corpus >log 2>&1) &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  if wait "${pids[$i]}"; then
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$runs/$t/log")
    cov=$(grep -o 'cov: [0-9]*' "$runs/$t/log" | tail -1)
    echo "fuzz_$t: ok, ${execs:-?} runs in ${seconds} s, ${cov:-cov: ?}"
  else
    failed=1
    echo "fuzz_$t: FAILED, see $runs/$t/log"
    grep -E 'ERROR|SUMMARY|invariant|Test unit written' "$runs/$t/log" | head -20 || true
  fi
done
exit "$failed"
