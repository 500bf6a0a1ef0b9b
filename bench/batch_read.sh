#!/bin/sh
# A batch read against the tool a person would otherwise run: scanned documents read as one batch
# at concurrency 4 (load, recognition, detection and the value index), against
# `xargs -P4 tesseract` over the same page images. OMP_THREAD_LIMIT=1 on both sides.
# Usage: bench/batch_read.sh [build-dir]    (DOCUMENTS and PAGES_PER_DOCUMENT override 40 x 5)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
documents=${DOCUMENTS:-40}
per=${PAGES_PER_DOCUMENT:-5}
pages=$((documents * per))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OMP_THREAD_LIMIT=1
export CALVERIN_RESOURCES="${CALVERIN_RESOURCES:-$root/resources}"

driver=$build/CalverinKit/batch-read-bench
if [ ! -x "$driver" ]; then
  cmake --preset release >/dev/null
  cmake --build "$build" --target batch-read-bench -j3 >/dev/null
fi

# One long 300-dpi scan, split into documents; the page images are the scans themselves.
/usr/bin/python3 "$root/tools/intake-fixtures/make-bench-pdfs.py" "$work" "$pages" 1 >/dev/null
mkdir "$work/docs" "$work/images"
qpdf --split-pages="$per" "$work/scanned.pdf" "$work/docs/case-%d.pdf"
pdfimages -png "$work/scanned.pdf" "$work/images/p"

now() { date +%s%N; }
ms() { echo $(( ($2 - $1) / 1000000 )); }

t0=$(now); "$driver" "$work"/docs/*.pdf >"$work/ours.json"; t1=$(now)
ours=$(ms "$t0" "$t1")
t0=$(now)
ls "$work"/images/*.png | xargs -P4 -I{} sh -c 'tesseract "$1" - tsv >/dev/null 2>&1' _ {}
t1=$(now)
tess=$(ms "$t0" "$t1")

echo "batch read: $documents documents, $pages pages at 300 dpi, concurrency 4"
echo "  ours: $(cat "$work/ours.json")"
echo "  batch read (load, recognition, detection, index):  ${ours} ms"
echo "  xargs -P4 tesseract, one run per page image:       ${tess} ms"
awk -v a="$ours" -v b="$tess" 'BEGIN { printf "  ratio batch / tesseract:                           %.2f (aim: at most 1.30)\n", a / b }'
