#!/bin/sh
# Kept for sysops who call it by this name: the door itself starts the
# scores over (`zarnkrow reset-scores [DIRECTORY]`, see its manual page).
# ZARNKROW names the door when it is not on PATH.
door="${ZARNKROW:-}"
if [ -z "$door" ]; then
  door="$(command -v zarnkrow || true)"
  [ -n "$door" ] || [ ! -x /usr/games/zarnkrow ] || door=/usr/games/zarnkrow
fi
if [ -z "$door" ]; then
  echo "zarnkrow: reset-scores.sh: zarnkrow not found (set ZARNKROW)" >&2
  exit 1
fi
exec "$door" reset-scores "$@"
