#!/bin/sh
# Reading 1,000 profiles and 300 reason-code sets and showing the Profiles pane, against
# `jq -S -s .` over the same files (one run of each, as a ratio); then switching profiles in the pane.
# Usage: bench/profile_store.sh [build-dir]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
driver=$build/bench/profile_store
if [ ! -x "$driver" ]; then
  cmake --preset release >/dev/null
  cmake --build "$build" --target profile_store -j3 >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
"$driver" --make "$work/files"
now() { date +%s%N; }
t0=$(now)
jq -S -s . "$work"/files/Profiles/*.json "$work"/files/ReasonCodeSets/*.json >/dev/null
t1=$(now)
"$driver" --load "$work/files"
t2=$(now)
switch=$("$driver" --switch "$work/files")
echo "1,000 profiles and 300 reason-code sets"
echo "  jq -S -s .:             $(( (t1 - t0) / 1000000 )) ms"
echo "  read + Profiles pane:   $(( (t2 - t1) / 1000000 )) ms"
/usr/bin/python3 -c "
import json, sys
ours, theirs = int(sys.argv[1]), int(sys.argv[2]); s = json.loads(sys.argv[3])
print('  ratio ours / jq: %.2f (aim: at most 0.5)' % (ours / theirs))
print('  switching profiles (%d rows): slowest %.1f ms, median %.1f ms (aim: at most 16)' % (s['rows'], s['slowestMs'], s['medianMs']))
" "$(( t2 - t1 ))" "$(( t1 - t0 ))" "$switch"
