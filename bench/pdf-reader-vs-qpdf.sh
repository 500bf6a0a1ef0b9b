#!/bin/sh
# Resolving every object of a generated 2,500-page PDF with object streams, against
# `qpdf --check` on the same file; prints the medians and their ratio.
# Usage: bench/pdf-reader-vs-qpdf.sh [build-dir] [runs]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ ! -x "$build/bench/PdfReaderBenchmark" ]; then
  cmake --preset release -B "$build" >/dev/null
  cmake --build "$build" --target PdfReaderBenchmark -j4 >/dev/null
fi
pdf=$work/bench.pdf
/usr/bin/python3 "$root/tools/pdf-reader/make-bench-pdf.py" "$pdf" 2500

CALVERIN_BENCH_PDF=$pdf "$build/bench/PdfReaderBenchmark" --benchmark_filter='ResolveEveryObject|OpenWithInventory' \
  --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true --benchmark_format=csv \
  2>/dev/null >"$work/ours.csv"
ours=$(awk -F, '/ResolveEveryObject_median/ {print $4}' "$work/ours.csv")
open=$(awk -F, '/OpenWithInventory_median/ {print $4}' "$work/ours.csv")

: >"$work/qpdf.txt"
i=0
while [ "$i" -lt "$runs" ]; do
  start=$(date +%s%N)
  qpdf --check "$pdf" >/dev/null
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 )) >>"$work/qpdf.txt"
  i=$((i + 1))
done
qpdf_ms=$(sort -n "$work/qpdf.txt" | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.3f", m/1000}')

echo "file: $(wc -c <"$pdf") bytes, 2500 pages, object streams"
echo "resolve every object (median of $runs): ${ours} ms"
echo "open with inventory  (median of $runs): ${open} ms"
echo "qpdf --check         (median of $runs): ${qpdf_ms} ms"
awk -v a="$ours" -v b="$qpdf_ms" 'BEGIN { printf "ratio resolve / qpdf --check: %.2f\n", a / b }'
