#!/usr/bin/env bash
# Cleans VerifyBench's large Word document and Excel workbook (over 50 MB of XML each) with
# calverin-rezi (clean and verify) and with mat2, one file at a time, and reports wall time,
# CPU time and peak memory of each, with their ratios. VerifyBench itself reports how long
# verification takes against cleaning.
# Usage: large-vs-mat2.sh [release build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files" "$work/rezi" "$work/mat2"

CALVERIN_BENCH_SAVE="$work/files" "$build/bench/VerifyBench"

measure() { # prints "wall cpu peak-MiB"
  local out=$work/time
  /usr/bin/time -f '%e %U %S %M' -o "$out" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$out" | awk '{printf "%s %.2f %.0f\n", $1, $2 + $3, $4 / 1024}'
}
for file in large.docx large.xlsx; do
  cp "$work/files/$file" "$work/mat2/$file"
  read -r rw rc rm < <(measure "$build/calverin-rezi/calverin-rezi" clean "$work/files/$file" --out "$work/rezi" \
    --strict --tracked-changes accept)
  read -r mw mc mm < <(measure mat2 --inplace "$work/mat2/$file")
  printf '%s: calverin-rezi %.1f s wall, %.1f s CPU, %s MiB peak; mat2 %.1f s wall, %.1f s CPU, %s MiB peak\n' \
    "$file" "$rw" "$rc" "$rm" "$mw" "$mc" "$mm"
  printf '  calverin-rezi/mat2: wall %.2f, CPU %.2f, peak memory %.2f\n' "$(echo "$rw / $mw" | bc -l)" \
    "$(echo "$rc / $mc" | bc -l)" "$(echo "$rm / $mm" | bc -l)"
done
