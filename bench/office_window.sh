#!/bin/sh
# The Office Files window (offscreen, release) takes a drop of 200 generated docx/xlsx files and
# is timed until every row shows its inspection state and the selected file shows its text and
# preview, against mat2 --show over the same files, in one run. Also prints the longest stall of
# the window's event loop (a 5 ms heartbeat).
# Usage: bench/office_window.sh   (builds the release preset's targets it needs)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target office_window -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
/usr/bin/python3 - "$work/in" <<'PY'
import sys, docx, openpyxl
out = sys.argv[1]
for i in range(100):
    d = docx.Document()
    d.core_properties.author = f"Author {i}"
    d.core_properties.last_modified_by = f"Editor {i}"
    d.core_properties.title = f"Matter {i}"
    for p in range(40):
        d.add_paragraph(f"Paragraph {p} of document {i}: Jan de Vries agrees to the terms set out below. " * 3)
    d.save(f"{out}/doc{i:03}.docx")
    wb = openpyxl.Workbook()
    ws = wb.active
    for r in range(1, 201):
        ws.append([f"row {r}", r, r * 1.5, f"note {i}-{r}"])
    h = wb.create_sheet("Hidden")
    h["A1"] = f"secret {i}"
    h.sheet_state = "hidden"
    wb.properties.creator = f"Author {i}"
    wb.save(f"{out}/book{i:03}.xlsx")
PY
now() { date +%s.%N; }
t0=$(now)
mat2 --show "$work"/in/* >/dev/null 2>&1 || true
t1=$(now)
window=$(QT_QPA_PLATFORM=offscreen CALVERIN_RESOURCES="$root/resources" "$root/build/release/bench/office_window" "$work/in")
mat2s=$(echo "$t1 - $t0" | bc -l)
set -- $window
echo "files: $(ls "$work/in" | wc -l)"
echo "mat2 --show:                 ${mat2s} s"
echo "Office Files window:         $1 s   ($2 rows)"
echo "ratio window / mat2:         $(echo "$1 / $mat2s" | bc -l | cut -c1-5)"
echo "longest event-loop stall:    $3 ms"
