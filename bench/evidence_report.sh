#!/bin/sh
# The redaction log (CSV and PDF) of a 3,000-page, 30,000-region report, against LibreOffice
# converting the same CSV to PDF; and the per-document text files of the produced PDFs, against
# pdftotext on the same PDFs. Prints the medians and their ratios.
# Usage: bench/evidence_report.sh [build-dir] [runs]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ ! -x "$build/CalverinKit/evidence-sample" ]; then
  cmake --preset release -B "$build" >/dev/null
  cmake --build "$build" --target evidence-sample -j3 >/dev/null
fi
tool=$build/CalverinKit/evidence-sample
export CALVERIN_RESOURCES="$root/resources"
/usr/bin/python3 "$root/tools/evidence-sample/make-sample.py" "$work/in" 30 100 10

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; print m}'; }

: >"$work/ours.txt"
: >"$work/soffice.txt"
: >"$work/text.txt"
: >"$work/pdftotext.txt"
i=0
while [ "$i" -lt "$runs" ]; do
  rm -rf "$work/out"
  start=$(now_ms)
  "$tool" --only log "$work/in/REPORT.json" "$work/in/CONTEXT.json" "$work/out" >/dev/null 2>&1
  echo $(( $(now_ms) - start )) >>"$work/ours.txt"

  rm -rf "$work/lo"
  start=$(now_ms)
  soffice --headless --convert-to pdf --outdir "$work/lo" "$work/out/sample-redaction-log.csv" >/dev/null 2>&1
  echo $(( $(now_ms) - start )) >>"$work/soffice.txt"

  rm -rf "$work/text"
  start=$(now_ms)
  "$tool" --only text "$work/in/REPORT.json" "$work/in/CONTEXT.json" "$work/text" >/dev/null 2>&1
  echo $(( $(now_ms) - start )) >>"$work/text.txt"

  start=$(now_ms)
  for pdf in "$work"/in/produced-*.pdf; do pdftotext -enc UTF-8 "$pdf" "$work/pdftotext.out"; done
  echo $(( $(now_ms) - start )) >>"$work/pdftotext.txt"
  i=$((i + 1))
done

ours=$(median <"$work/ours.txt")
lo=$(median <"$work/soffice.txt")
text=$(median <"$work/text.txt")
ptt=$(median <"$work/pdftotext.txt")
pages=$(pdfinfo "$work/out/sample-redaction-log.pdf" | awk '/^Pages:/ {print $2}')
lopages=$(pdfinfo "$work/lo/sample-redaction-log.pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')
echo "report: 30 documents, 3000 pages, 30000 regions; median of $runs runs"
echo "redaction log CSV + tagged PDF ($pages pages): ${ours} ms"
echo "soffice --convert-to pdf of the same CSV (${lopages:-?} pages): ${lo} ms"
awk -v a="$lo" -v b="$ours" 'BEGIN { printf "speed-up over soffice: %.1fx\n", a / b }'
echo "text files of 30 produced PDFs (3000 pages): ${text} ms"
echo "pdftotext on the same PDFs: ${ptt} ms"
awk -v a="$text" -v b="$ptt" 'BEGIN { printf "time ratio ours / pdftotext: %.2f\n", a / b }'
