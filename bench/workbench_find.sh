#!/bin/sh
# The Find tab against pdfgrep on one 500-page PDF with a name on every line, in one run: typing
# "ann" until the match list shows every match (aim: 10x faster than pdfgrep -i -n 'ann'), the
# longest GUI-thread stall (aim: at most 50 ms) and a nested-repetition pattern.
# Usage: bench/workbench_find.sh [build-dir] [runs]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ ! -x "$build/bench/workbench_find" ]; then
  cmake --preset release -B "$build" -DCALVERIN_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --target workbench_find -j2 >/dev/null
fi
tool=$build/bench/workbench_find

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; print m}'; }

: >"$work/typing"; : >"$work/stall"; : >"$work/pattern"; : >"$work/peer"
i=0
while [ "$i" -lt "$runs" ]; do
  set -- $("$tool" "$work/names.pdf")
  echo "$1" >>"$work/typing"; echo "$2" >>"$work/stall"; echo "$3" >>"$work/pattern"
  ours_rows=$4
  start=$(now_ms)
  peer_rows=$(pdfgrep -i -n 'ann' "$work/names.pdf" | wc -l)
  echo $(( $(now_ms) - start )) >>"$work/peer"
  i=$((i + 1))
done
typing=$(median <"$work/typing"); stall=$(median <"$work/stall"); pattern=$(median <"$work/pattern")
peer=$(median <"$work/peer")
echo "matches listed: $ours_rows (pdfgrep lines: $peer_rows)"
echo "typing \"ann\" until listed: ${typing} ms; pdfgrep -i -n: ${peer} ms; pdfgrep/ours: $(awk "BEGIN{printf \"%.1f\", $peer/$typing}")x"
echo "longest GUI-thread stall: ${stall} ms; custom pattern (a+)+\$: ${pattern} ms"
