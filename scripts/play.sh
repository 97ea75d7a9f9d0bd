#!/usr/bin/env bash
# Builds the door and starts a local game at the console in play/, a scratch
# working directory of its own seeded with the starter data files (a game in
# a BBS's working directory would be a real score there).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh libsodium-dev
# A folder of its own (perf.sh builds Release in build-perf/).
cmake --preset play >/dev/null
cmake --build --preset play -j"$(nproc)"
dir="${ZARN_PLAY_DIR:-play}"
mkdir -p "$dir"
for f in data/*; do
  [ -f "$f" ] || continue  # the data files, not examples/
  [ -e "$dir/$(basename "$f")" ] || cp "$f" "$dir/"
done
bin="$(pwd)/build-play/zarnkrow"
cd "$dir"
exec "$bin" "$@"
