#!/bin/sh
# The folder monitor against `inotifywait -m` consuming the same events: a burst of 10,000 new files
# in a watched folder. The monitor should make one call and spend at most inotifywait's CPU time.
# Usage: bench/folder_monitor.sh [build-dir]    (FILES overrides 10000)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
files=${FILES:-10000}
work=$(mktemp -d)
watched="$work/watched"
mkdir "$watched"
driver=$build/CalverinKit/folder-monitor-bench
if [ ! -x "$driver" ]; then
  cmake --preset release >/dev/null
  cmake --build "$build" --target folder-monitor-bench -j3 >/dev/null
fi

"$driver" "$watched" >"$work/ours.out" &
ours=$!
inotifywait -m -q -e create,modify,close_write,moved_to,moved_from,delete,attrib "$watched" >"$work/events" &
theirs=$!
trap 'kill "$theirs" 2>/dev/null; rm -rf "$work"' EXIT
until grep -q ready "$work/ours.out" 2>/dev/null; do sleep 0.05; done
sleep 0.5  # inotifywait sets its watch up
/usr/bin/python3 -c "
import os, sys
folder, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    with open(os.path.join(folder, 'f%05d.pdf' % i), 'wb') as f:
        f.write(b'%PDF-1.7 burst')
" "$watched" "$files"
wait "$ours"
clk=$(getconf CLK_TCK)
their_cpu=$(awk -v hz="$clk" '{ printf "%.3f", ($14 + $15) / hz }' "/proc/$theirs/stat")
kill "$theirs"
wait "$theirs" 2>/dev/null || true
events=$(wc -l <"$work/events")
result=$(tail -1 "$work/ours.out")
echo "burst of $files new files in a watched folder"
echo "  monitor:      $result"
echo "  inotifywait:  $events events, cpu ${their_cpu} s"
/usr/bin/python3 -c "
import json, sys
ours = json.loads(sys.argv[1]); theirs = float(sys.argv[2])
print('  calls: %d (aim: 1); cpu ratio monitor / inotifywait: %.2f (aim: at most 1)' % (ours['calls'], ours['cpuSeconds'] / theirs if theirs else float('inf')))
" "$result" "$their_cpu"
