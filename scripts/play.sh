#!/usr/bin/env bash
# Builds the door and starts a local game at the console in a fresh working
# directory seeded with the starter data files.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# A folder of its own (perf.sh builds Release in build-perf/).
cmake -S . -B build-play -DZARN_TESTS=OFF >/dev/null
cmake --build build-play -j"$(nproc)" --target zarnkrow
dir="${ZARN_PLAY_DIR:-play}"
mkdir -p "$dir"
for f in data/*; do
  [ -e "$dir/$(basename "$f")" ] || cp "$f" "$dir/"
done
bin="$(pwd)/build-play/zarnkrow"
cd "$dir"
exec "$bin" "$@"
