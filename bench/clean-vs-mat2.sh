#!/usr/bin/env bash
# Cleans the same generated docx and xlsx files with calverin-rezi and with mat2, reports the
# time of each, their ratio, and which metadata exiftool still finds in each tool's outputs.
# Then does the same, file by file, on the Office files of the mat2 test corpus when it is there.
# Usage: clean-vs-mat2.sh [calverin-rezi binary] [files per format, default 60] [corpus folder]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
rezi=${1:-$here/build/release/calverin-rezi/calverin-rezi}
count=${2:-60}
corpus=${3:-$here/../shared/corpora/office-mat2}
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

# Wall and CPU time (user + system, children included) of one command, as "wall cpu peak-KiB".
measure() {
  local out=$work/time.$RANDOM
  /usr/bin/time -f '%e %U %S %M' -o "$out" "$@" >/dev/null 2>&1 || true
  # The last line: a failing command's status line comes first.
  tail -n 1 "$out" | awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}'
}
ratio() { echo "$1 / $2" | bc -l; }
report() { # label rezi-wall rezi-cpu mat2-wall mat2-cpu
  printf '%s: calverin-rezi %.2f s wall, %.2f s CPU; mat2 %.2f s wall, %.2f s CPU\n' "$1" "$2" "$3" "$4" "$5"
  printf '  calverin-rezi/mat2: wall %.2f, CPU %.2f\n' "$(ratio "$2" "$4")" "$(ratio "$3" "$5")"
}

read -r rezi_wall rezi_cpu _ < <(measure "$rezi" clean "$work"/in/* --out "$work/rezi" --strict --tracked-changes accept)
read -r mat2_wall mat2_cpu _ < <(measure mat2 --inplace "$work"/mat2/*)
files=$(ls "$work/in" | wc -l)
echo "files: $files"
report "generated files" "$rezi_wall" "$rezi_cpu" "$mat2_wall" "$mat2_cpu"
echo "delivered by calverin-rezi: $(ls "$work/rezi" | wc -l) of $files"
for tool in rezi mat2; do
  echo "left behind per exiftool ($tool, tags with a value, counted over all files):"
  exiftool -s -q -Creator -LastModifiedBy -Title -Description -Keywords -CreateDate -ModifyDate \
    -Application -AppVersion -Company "$work/$tool" 2>/dev/null | awk '{print "  " $1}' | sort | uniq -c || true
done

if [ -d "$corpus" ]; then
  mkdir -p "$work/corpus-in" "$work/corpus-rezi" "$work/corpus-mat2"
  cp "$corpus"/*.docx "$corpus"/*.xlsx "$corpus"/*.odt "$corpus"/*.ods "$work/corpus-in/" 2>/dev/null || true
  cp "$work"/corpus-in/* "$work/corpus-mat2/"
  # One command per file for both tools: a file either tool refuses ends only its own run.
  cat >"$work/each.sh" <<'SH'
#!/usr/bin/env bash
tool=$1; shift; out=$1; shift
for f in "$@"; do
  if [ "$tool" = mat2 ]; then mat2 --inplace "$f"; else "$tool" clean "$f" --out "$out" --strict --tracked-changes accept; fi
done
exit 0
SH
  chmod +x "$work/each.sh"
  read -r cr_wall cr_cpu _ < <(measure "$work/each.sh" "$rezi" "$work/corpus-rezi" "$work"/corpus-in/*)
  read -r cm_wall cm_cpu _ < <(measure "$work/each.sh" mat2 - "$work"/corpus-mat2/*)
  echo "corpus: $(ls "$work/corpus-in" | wc -l) Office files of $corpus, one command per file"
  report "corpus" "$cr_wall" "$cr_cpu" "$cm_wall" "$cm_cpu"
  echo "delivered by calverin-rezi: $(ls "$work/corpus-rezi" | wc -l)"
fi
