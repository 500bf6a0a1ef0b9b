#!/bin/sh
# Clean All through the Office files model (headless, one calverin-verifier per file) against
# mat2 --inplace on copies of the same 200 generated docx/xlsx files, in one run; then the same
# cleans verified in-process, to show what the separate helper adds.
# Usage: bench/office_clean_all.sh   (builds the release preset's targets it needs)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target office_clean_all calverin-verifier -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/mat2" "$work/out-model" "$work/out-inprocess"
/usr/bin/python3 - "$work/in" <<'PY'
import sys, docx, openpyxl
out = sys.argv[1]
for i in range(100):
    d = docx.Document()
    d.core_properties.author = f"Author {i}"
    d.core_properties.last_modified_by = f"Editor {i}"
    d.core_properties.title = f"Matter {i}"
    for p in range(40):
        d.add_paragraph(f"Paragraph {p} of document {i}: the parties agree to the terms set out below. " * 3)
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
cp "$work"/in/* "$work/mat2/"
now() { date +%s.%N; }
t0=$(now)
mat2 --inplace "$work"/mat2/* >/dev/null 2>&1 || true
t1=$(now)
model=$("$root/build/release/bench/office_clean_all" model "$work/in" "$work/out-model")
inprocess=$("$root/build/release/bench/office_clean_all" inprocess "$work/in" "$work/out-inprocess")
mat2s=$(echo "$t1 - $t0" | bc -l)
models=${model%% *}
inprocs=${inprocess%% *}
echo "files: $(ls "$work/in" | wc -l)"
echo "mat2 --inplace:            ${mat2s} s"
echo "Clean All (helper/file):   ${models} s   (${model#* })"
echo "in-process verification:   ${inprocs} s   (${inprocess#* })"
echo "ratio Clean All / mat2:    $(echo "$models / $mat2s" | bc -l | cut -c1-5)"
echo "helper overhead:           $(echo "($models / $inprocs - 1) * 100" | bc -l | cut -c1-5) %"
