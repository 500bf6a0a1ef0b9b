#!/bin/sh
# Intake against the tools a person would otherwise run, one run each, OMP_THREAD_LIMIT=1 on both
# sides, printed as ratios:
#  1. a 20-page 300-dpi scanned PDF (img2pdf): open and draw every page at its scan resolution,
#     against `pdftoppm -r 300`; and open, draw and analyse every page (the whole-document
#     analysis: page reading, picture searches, fitting, propagation) against `pdftoppm -r 300`
#     plus one `tesseract` per page;
#  2. a 500-page born-digital PDF: open with inventory and read every page's text-layer words,
#     against `pdftotext -bbox`.
# Usage: bench/intake-vs-poppler-tesseract.sh [build-dir]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OMP_THREAD_LIMIT=1

probe=$build/CalverinKit/calverin-kit-probe
if [ ! -x "$probe" ]; then
  cmake --preset release >/dev/null
  cmake --build "$build" --target calverin-kit-probe -j3 >/dev/null
fi
/usr/bin/python3 "$root/tools/intake-fixtures/make-bench-pdfs.py" "$work" 20 500

now() { date +%s%N; }
ms() { echo $(( ($2 - $1) / 1000000 )); }

# 1. Scanned pages.
t0=$(now); "$probe" "$work/scanned.pdf" --no-words >"$work/scan.json"; t1=$(now)
ours_raster=$(ms "$t0" "$t1")
mkdir "$work/ppm"
t0=$(now); pdftoppm -r 300 "$work/scanned.pdf" "$work/ppm/p"; t1=$(now)
ppm=$(ms "$t0" "$t1")
t0=$(now)
for f in "$work"/ppm/*.ppm; do tesseract "$f" - tsv >/dev/null 2>&1; done
t1=$(now)
tess=$(ms "$t0" "$t1")
pages=$(ls "$work"/ppm/*.ppm | wc -l)
t0=$(now); "$probe" "$work/scanned.pdf" --no-render --no-words --analyse >"$work/analyse.json"; t1=$(now)
ours_analyse=$(ms "$t0" "$t1")
size=$(/usr/bin/python3 -c "import json,sys; u=json.load(open('$work/scan.json'))['units'][0]['raster']; print(u['width'],'x',u['height'],'at',u['dpi'],'dpi')")
echo "scanned PDF, $pages pages, rasters $size"
echo "  intake load + draw every page:      ${ours_raster} ms"
echo "  pdftoppm -r 300:                    ${ppm} ms"
echo "  tesseract, one run per page:        ${tess} ms"
awk -v a="$ours_raster" -v b="$ppm" 'BEGIN { printf "  ratio draw / pdftoppm:              %.2f\n", a / b }'
echo "  intake load + draw + analyse:       ${ours_analyse} ms"
awk -v a="$ours_analyse" -v b="$ppm" -v c="$tess" \
  'BEGIN { printf "  ratio analyse / (pdftoppm + tesseract): %.2f\n", a / (b + c) }'

# 2. Born-digital pages.
t0=$(now); "$probe" "$work/born-digital.pdf" --no-render --summary >"$work/text.json"; t1=$(now)
ours_text=$(ms "$t0" "$t1")
t0=$(now); pdftotext -bbox "$work/born-digital.pdf" "$work/bbox.html"; t1=$(now)
bbox=$(ms "$t0" "$t1")
words=$(/usr/bin/python3 -c "import json; d=json.load(open('$work/text.json')); print(sum(u['wordCount'] for u in d['units']))")
theirs=$(grep -c '<word ' "$work/bbox.html")
echo "born-digital PDF, 500 pages: $words words (pdftotext -bbox: $theirs)"
echo "  intake load + inventory + words:    ${ours_text} ms"
echo "  pdftotext -bbox:                    ${bbox} ms"
awk -v a="$ours_text" -v b="$bbox" 'BEGIN { printf "  ratio / pdftotext -bbox:            %.2f\n", a / b }'
