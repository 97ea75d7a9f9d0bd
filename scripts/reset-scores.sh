#!/bin/sh
# Starts the scores of a door's working directory over: the player file
# (this month's players and last month's champion) and the all-time champion
# go back to their empty starter form, after a copy of them and of the two
# score bulletins has been put in backup-DATE-TIME/ in the same directory.
# The bulletins are rewritten after the next call.
#
#   reset-scores.sh [DIRECTORY]     (default: the current directory)
#
# It refuses while a call runs in the directory (zarnkrow --monitor lists
# it; ZARN_RUN_DIR as for the door), and takes the player file's lock as a
# call's record update does. ZARNKROW names the door when it is not on PATH.
set -eu

dir="${1:-.}"
cd "$dir"
for f in ZARN.CFG ZARN.dat champion.txt; do
  if [ ! -f "$f" ]; then
    echo "reset-scores: $(pwd)/$f: not found; is this the door's working directory?" >&2
    exit 1
  fi
done

door="${ZARNKROW:-}"
if [ -z "$door" ]; then
  door="$(command -v zarnkrow || true)"
  [ -n "$door" ] || [ ! -x /usr/games/zarnkrow ] || door=/usr/games/zarnkrow
fi
if [ -z "$door" ]; then
  echo "reset-scores: zarnkrow not found (set ZARNKROW): cannot tell whether a call runs" >&2
  exit 1
fi
listing="$("$door" --monitor 2>&1)" || true
if [ "$listing" != "No calls are running." ]; then
  echo "reset-scores: a call runs in $(pwd); try again when it has ended:" >&2
  echo "$listing" >&2
  exit 1
fi

# The record update's lock: flock on ZARN.lck, which its holder removes
# before letting go; a lock taken on a file that was removed meanwhile is
# taken again.
while :; do
  exec 9>>ZARN.lck
  flock 9
  if [ "$(stat -L -c %d:%i /proc/self/fd/9)" = "$(stat -c %d:%i ZARN.lck 2>/dev/null)" ]; then
    break
  fi
  exec 9>&-
done

backup="backup-$(date +%Y%m%d-%H%M%S)"
mkdir "$backup"
cp -p ZARN.dat champion.txt "$backup/"
# The bulletins' names are lines 4 and 5 of ZARN.CFG (CR LF line ends).
for bulletin in "$(sed -n 4p ZARN.CFG | tr -d '\r')" "$(sed -n 5p ZARN.CFG | tr -d '\r')"; do
  [ -n "$bulletin" ] && [ -f "$bulletin" ] && cp -p "$bulletin" "$backup/"
done

# Each file written whole: a temporary beside it (beside a link's target,
# so that the link stays), renamed over it, with the file's owner and mode.
for f in ZARN.dat champion.txt; do
  target="$(readlink -f "$f")"
  printf '"","",""\r\n' > "$target.reset.tmp"
  chmod --reference="$target" "$target.reset.tmp"
  chown --reference="$target" "$target.reset.tmp" 2>/dev/null || true
  mv -f "$target.reset.tmp" "$target"
done

rm -f ZARN.lck
exec 9>&-
echo "The scores start over; the old files are in $(pwd)/$backup/"
