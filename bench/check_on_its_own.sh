#!/bin/sh
# A received PDF checked on its own (the Check window without a report) against what a recipient
# would otherwise run for the same questions: qpdf --check, pdftotext -bbox and pdfimages -list.
# One generated 200-page PDF with text, dark boxes and images; one run each; prints the ratio.
# Usage: bench/check_on_its_own.sh [build-dir]    (PAGES overrides 200)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
pages=${PAGES:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
driver=$build/bench/check_on_its_own
if [ ! -x "$driver" ]; then
  cmake --preset release >/dev/null
  cmake --build "$build" --target check_on_its_own -j2 >/dev/null
fi
/usr/bin/python3 - "$work/doc.pdf" "$pages" <<'PY'
import sys, fitz
out, n = sys.argv[1], int(sys.argv[2])
doc = fitz.open()
pix = fitz.Pixmap(fitz.csRGB, fitz.IRect(0, 0, 400, 300), False)
pix.clear_with(200)
for i in range(n):
    p = doc.new_page(width=595, height=842)
    for line in range(30):
        p.insert_text((60, 80 + line * 22), "Page %d line %d: Jansen lives at Kerkstraat %d in Utrecht" % (i + 1, line, line), fontsize=11)
    p.draw_rect(fitz.Rect(58, 68, 140, 84), color=(0, 0, 0), fill=(0, 0, 0))
    p.insert_image(fitz.Rect(300, 650, 500, 800), pixmap=pix)
doc.save(out)
PY
now() { date +%s.%N; }
t0=$(now)
"$driver" "$work/doc.pdf" >"$work/ours.out"
t1=$(now)
qpdf --check "$work/doc.pdf" >/dev/null 2>&1 || true
pdftotext -bbox "$work/doc.pdf" "$work/bbox.html"
pdfimages -list "$work/doc.pdf" >/dev/null
t2=$(now)
/usr/bin/python3 - "$t0" "$t1" "$t2" "$pages" "$(cat "$work/ours.out")" <<'PY'
import sys
t0, t1, t2 = map(float, sys.argv[1:4])
ours, theirs = t1 - t0, t2 - t1
print("%s-page PDF checked on its own: %s" % (sys.argv[4], sys.argv[5]))
print("  check on its own: %.2f s" % ours)
print("  qpdf --check + pdftotext -bbox + pdfimages -list: %.2f s" % theirs)
print("  ratio ours / tools: %.2f (aim: at most 1.0)" % (ours / theirs))
PY
