#!/bin/sh
# The finish sheet's full recompute for a 2,000-document batch (aim: at most 2 ms), and its byte
# counts written for the same million values as numfmt --to=si, in one run (aim: 20x faster or
# more). Prints the recompute median, both formatting medians and their ratio.
# Usage: bench/finish_sheet.sh [build-dir] [runs]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ ! -x "$build/bench/finish_sheet" ]; then
  cmake --preset release -B "$build" -DCALVERIN_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --target finish_sheet -j2 >/dev/null
fi
tool=$build/bench/finish_sheet

# A million byte counts spread over every unit, the same for both tools.
awk 'BEGIN { srand(7); for (i = 0; i < 1000000; i++) printf "%d\n", int(10 ^ (rand() * 13)) }' >"$work/values"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; print m}'; }

: >"$work/ours.txt"
: >"$work/peer.txt"
i=0
while [ "$i" -lt "$runs" ]; do
  # Our time is measured inside the program (it starts a large binary); numfmt's from outside.
  "$tool" format <"$work/values" >"$work/ours.out" 2>>"$work/ours.txt"
  start=$(now_ms)
  numfmt --to=si <"$work/values" >"$work/peer.out"
  echo $(( $(now_ms) - start )) >>"$work/peer.txt"
  i=$((i + 1))
done
[ "$(wc -l <"$work/ours.out")" -eq 1000000 ] || { echo "format wrote the wrong number of lines" >&2; exit 1; }

recompute=$("$tool" recompute 500 2>"$work/recompute.err")
ours=$(median <"$work/ours.txt")
peer=$(median <"$work/peer.txt")
echo "recompute, 2000-document batch: ${recompute} us (aim at most 2000 us); $(cat "$work/recompute.err")"
echo "byte counts, 1,000,000 values: ours ${ours} ms, numfmt --to=si ${peer} ms"
awk -v a="$ours" -v b="$peer" 'BEGIN { if (a < 0.1) a = 0.1; printf "ratio: numfmt takes %.1fx as long\n", b / a }'
