#!/bin/sh
# The inspector column against pdfgrep on the same 500 pages: pdfgrep counts the matches per page
# (-p) and lists every "ann" line (-n); the column rebuilds every view after one decision, and the
# Values tab refilters 5,000 values per keystroke. Prints each figure and the ratios.
# Usage: bench/workbench_overview.sh [build folder]   (release preset: build/release)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pdf=$work/names.pdf
# The same lines the benchmark's model holds: page p, line i names person (p*50+i) mod 5000.
/usr/bin/python3 - "$pdf" <<'PY'
import sys, fitz
doc = fitz.open()
for p in range(500):
    page = doc.new_page(width=612, height=792)
    text = "\n".join("Annabel Person%d" % ((p * 50 + i) % 5000) for i in range(50))
    page.insert_text((72, 40), text, fontsize=9, lineheight=1.55)
doc.save(sys.argv[1])
PY
seconds() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1; }
per_page=$(seconds pdfgrep -p -i 'annabel' "$pdf")
lines=$(seconds pdfgrep -i -n 'ann' "$pdf")
echo "pdfgrep -p -i: ${per_page} s; pdfgrep -i -n 'ann': ${lines} s"
"$build/bench/workbench_overview" --benchmark_format=json >"$work/out.json"
/usr/bin/python3 - "$work/out.json" "$per_page" "$lines" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
per_page, lines = float(sys.argv[2]), float(sys.argv[3])
rebuild = runs["BM_DecisionAndFullRebuild"]["real_time"] / 1000.0  # ms to s
print("one decision + every view rebuilt: %.1f ms; pdfgrep -p / that = %.0fx (aim >= 20x)" % (rebuild * 1000, per_page / rebuild))
beat = runs["BM_HundredDecisionsHeartbeat"]
print("100 decisions: %.0f ms; longest event-loop gap %.1f ms (aim <= 50 ms)" % (beat["real_time"], beat["longest_gap_ms"]))
keys = runs["BM_ValuesRefilterPerKeystroke"]
print("Values refilter, %d values: mean %.2f ms, worst %.2f ms per keystroke (aim <= 16 ms)" % (keys["values"], keys["mean_key_ms"], keys["worst_key_ms"]))
PY
