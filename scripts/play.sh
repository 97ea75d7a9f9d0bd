#!/usr/bin/env bash
# Builds the door and starts a local game at the console in play/, a scratch
# working directory of its own (a game in a BBS's directory would be a real
# score there), 
# seeded with the starter data files.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DZARN_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target zarnkrow
dir="${ZARN_PLAY_DIR:-play}"
mkdir -p "$dir"
for f in data/*; do
  [ -e "$dir/$(basename "$f")" ] || cp "$f" "$dir/"
done
bin="$(pwd)/build/zarnkrow"
cd "$dir"
exec "$bin" "$@"
