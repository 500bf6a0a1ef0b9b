#!/bin/sh
# A whole batch, read, decided and exported through the batch model (headless), against the tool a
# person would otherwise run: ocrmypdf -O0 --jobs 4 over the same scanned files, one after another.
# Both read every page with recognition and write a searchable PDF; ours also finds the values,
# redacts them, checks each output and signs the report. In the same run, a 20,000-value map: one
# filter keystroke (aim: at most 16 ms) and one sort (aim: at most 50 ms) on the GUI thread.
# Usage: bench/batch_export.sh [build-dir]   (DOCUMENTS and PAGES_PER_DOCUMENT override 40 x 10)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
documents=${DOCUMENTS:-40}
per=${PAGES_PER_DOCUMENT:-10}
pages=$((documents * per))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OMP_THREAD_LIMIT=1
export CALVERIN_RESOURCES="${CALVERIN_RESOURCES:-$root/resources}"

tool=$build/bench/batch_export
if [ ! -x "$tool" ]; then
  cmake --preset release -B "$build" -DCALVERIN_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --target batch_export -j2 >/dev/null
fi

# One long 300-dpi scan split into documents.
/usr/bin/python3 "$root/tools/intake-fixtures/make-bench-pdfs.py" "$work" "$pages" 1 >/dev/null
mkdir "$work/docs" "$work/out" "$work/peer"
qpdf --split-pages="$per" "$work/scanned.pdf" "$work/docs/case-%d.pdf"

now() { date +%s%N; }
ms() { echo $(( ($2 - $1) / 1000000 )); }

t0=$(now); "$tool" export "$work/out" "$work"/docs/*.pdf >"$work/ours.json"; t1=$(now)
ours=$(ms "$t0" "$t1")
t0=$(now)
for f in "$work"/docs/*.pdf; do
  ocrmypdf -O0 --jobs 4 -q "$f" "$work/peer/$(basename "$f")"
done
t1=$(now)
peer=$(ms "$t0" "$t1")

echo "batch export: $documents documents, $pages pages at 300 dpi"
echo "  ours: $(cat "$work/ours.json")"
echo "  batch model (read, decide all, export with checks and report): ${ours} ms"
echo "  ocrmypdf -O0 --jobs 4, one file after another:                 ${peer} ms"
awk -v a="$ours" -v b="$peer" 'BEGIN { printf "  ratio batch / ocrmypdf: %.2f (aim: at most 1.20)\n", a / b }'
echo "20,000-value map on the GUI thread:"
"$tool" map 2>/dev/null | grep -E "^(FilterKeystroke|SortByValue|RebuildAfterAChangeOfValues)"
