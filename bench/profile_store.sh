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
"$driver" --make "$work/files" 2>/dev/null
now() { date +%s%N; }
t0=$(now)
jq -S -s . "$work"/files/Profiles/*.json "$work"/files/ReasonCodeSets/*.json >/dev/null
t1=$(now)
inside=$("$driver" --load "$work/files" 2>/dev/null)
t2=$(now)
switch=$("$driver" --switch "$work/files" 2>/dev/null)
echo "1,000 profiles and 300 reason-code sets"
echo "  jq -S -s .:             $(( (t1 - t0) / 1000000 )) ms"
echo "  read + Profiles pane:   $(( (t2 - t1) / 1000000 )) ms (whole process)"
/usr/bin/python3 -c "
import json, sys
ours, theirs = int(sys.argv[1]), int(sys.argv[2]); s = json.loads(sys.argv[3]); i = json.loads(sys.argv[4])
print('  of which inside the program: %.0f ms (the rest is loading its shared libraries)' % i['inProcessMs'])
print('  ratio ours / jq: %.2f whole process, %.2f inside (aim: at most 0.5)' % (ours / theirs, i['inProcessMs'] * 1e6 / theirs))
print('  Reason Codes pane with 300 sets, built and shown: %.0f ms' % s['setsPaneMs'])
print('  switching profiles (%d rows): slowest %.1f ms, median %.1f ms (aim: at most 16)' % (s['rows'], s['slowestMs'], s['medianMs']))
" "$(( t2 - t1 ))" "$(( t1 - t0 ))" "$switch" "$inside"
