#!/usr/bin/env bash
# Cleans the same generated docx and xlsx files with calverin-rezi and with mat2, reports the
# time of each, their ratio, and which metadata exiftool still finds in each tool's outputs.
# Usage: clean-vs-mat2.sh [calverin-rezi binary] [files per format, default 60]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
rezi=${1:-$here/build/release/calverin-rezi/calverin-rezi}
count=${2:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/rezi" "$work/mat2"

/usr/bin/python3 - "$work/in" "$count" <<'PY'
import datetime, sys, openpyxl, docx
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    d = docx.Document()
    p = d.core_properties
    p.author, p.last_modified_by, p.title = f"Author {i}", f"Editor {i}", f"Title {i}"
    p.comments, p.keywords = f"note {i}", "secret"
    p.created = datetime.datetime(2024, 1, 1 + i % 28)
    for k in range(20):
        d.add_paragraph(f"Paragraph {k} of document {i}.")
    d.save(f"{folder}/doc{i:03}.docx")
    wb = openpyxl.Workbook()
    ws = wb.active
    for r in range(1, 51):
        ws.append([f"row {r}", r, r * i])
    wb.properties.creator, wb.properties.lastModifiedBy, wb.properties.title = f"Author {i}", f"Editor {i}", "T"
    wb.save(f"{folder}/book{i:03}.xlsx")
PY
cp "$work"/in/* "$work/mat2/"

start=$(date +%s.%N)
"$rezi" clean "$work"/in/* --out "$work/rezi" --strict --tracked-changes accept >/dev/null || echo "calverin-rezi ended with status $?"
mid=$(date +%s.%N)
mat2 --inplace "$work"/mat2/* >/dev/null
end=$(date +%s.%N)

rezi_s=$(echo "$mid - $start" | bc -l)
mat2_s=$(echo "$end - $mid" | bc -l)
files=$(ls "$work/in" | wc -l)
echo "files: $files"
printf 'calverin-rezi: %.2f s, mat2: %.2f s, mat2/calverin-rezi: %.1fx\n' "$rezi_s" "$mat2_s" "$(echo "$mat2_s / $rezi_s" | bc -l)"
echo "delivered by calverin-rezi: $(ls "$work/rezi" | wc -l) of $files"
for tool in rezi mat2; do
  echo "left behind per exiftool ($tool, tags with a value, counted over all files):"
  exiftool -s -q -Creator -LastModifiedBy -Title -Description -Keywords -CreateDate -ModifyDate \
    -Application -AppVersion -Company "$work/$tool" 2>/dev/null | awk '{print "  " $1}' | sort | uniq -c || true
done
