#!/bin/sh
# Writes a sample evidence package with evidence-sample and checks it with the real tools:
# qpdf, pdfinfo, pdffonts, pikepdf, pdftotext, Python csv and the reason-code fingerprint.
# Usage: tools/evidence-sample/check-sample.sh [evidence-sample binary]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
tool=${1:-$root/build/dev/CalverinKit/evidence-sample}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CALVERIN_RESOURCES="$root/resources"

/usr/bin/python3 "$root/tools/evidence-sample/make-sample.py" "$work/in" 3 4 3 --prefix "../x/"
"$tool" "$work/in/REPORT.json" "$work/in/CONTEXT.json" "$work/out" >/dev/null 2>"$work/log"
echo "== files"; (cd "$work/out" && find . -type f | sort)

for pdf in "$work"/out/*.pdf; do
  name=$(basename "$pdf")
  qpdf --check "$pdf" >/dev/null && echo "$name: qpdf --check clean"
  pdfinfo "$pdf" | awk -v n="$name" '/^Tagged:|^Page size:/ {print n ": " $0}'
  pdffonts "$pdf" | awk -v n="$name" 'NR>2 {print n ": font " $1 " embedded=" $(NF-4)}' | sort -u
  /usr/bin/python3 - "$pdf" <<'PY'
import pikepdf, sys
p = pikepdf.open(sys.argv[1])
def walk(k):
    if isinstance(k, pikepdf.Array):
        for x in k: yield from walk(x)
    elif isinstance(k, pikepdf.Dictionary) and '/S' in k:
        yield k
        if '/K' in k: yield from walk(k.K)
e = list(walk(p.Root.StructTreeRoot.K))
assert str(p.Root.Lang) and all('/Lang' in x for x in e)
print(sys.argv[1].rsplit('/', 1)[1] + f": /Lang on Catalog and {len(e)} StructElems; ActualText on {sum('/ActualText' in x for x in e)}")
PY
  pages=$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')
  i=1; missing=0
  while [ "$i" -le "$pages" ]; do
    pdftotext -f "$i" -l "$i" "$pdf" - | grep -q "REPORT QEV-" || missing=$((missing + 1)); i=$((i + 1))
  done
  echo "$name: report ID on $((pages - missing)) of $pages pages"
  if pdftotext "$pdf" - | grep -q "redacted\]"; then echo "$name: REDACTED VALUE FOUND"; fi
done

echo "== CSV"
/usr/bin/python3 - "$work/out" <<'PY'
import csv, glob, sys
for f in sorted(glob.glob(sys.argv[1] + "/*.csv")):
    d = ';' if 'inventarislijst' in f else ','
    rows = list(csv.reader(open(f, encoding='utf-8-sig', newline=''), delimiter=d))
    assert len(set(map(len, rows))) == 1
    print(f.rsplit('/', 1)[1], f"{len(rows)} rows of {len(rows[0])} cells, separator {d!r}")
PY
echo "== DAT"
/usr/bin/python3 - "$work/out" <<'PY'
import csv, glob, sys
for f in sorted(glob.glob(sys.argv[1] + "/*.dat")):
    raw = open(f, 'rb').read()
    rows = list(csv.reader(open(f, encoding='utf-8-sig', newline=''), delimiter='\x14', quotechar='\u00fe'))
    print(f.rsplit('/', 1)[1], "BOM" if raw.startswith(b'\xef\xbb\xbf') else "no BOM", '|'.join(rows[0]), rows[1][0:3])
PY
echo "== text files stay under TEXT/"
(cd "$work/out" && find . -name '*.txt' | sort)
echo "== reason-code fingerprints (ours, Python)"
for set in "$root"/resources/ReasonCodeSets/*.json; do
  py=$(/usr/bin/python3 -c "import json,hashlib,sys;o=json.load(open(sys.argv[1],encoding='utf-8'));print(hashlib.sha256(json.dumps(o,sort_keys=True,separators=(',',':'),ensure_ascii=False).encode()).hexdigest())" "$set")
  ours=$("$tool" --fingerprint "$set" 2>/dev/null)
  echo "$(basename "$set") ours $ours python $py $([ "$ours" = "$py" ] && echo equal || echo DIFFERENT)"
done
echo "== second run into the same folder keeps the first"
before=$(cd "$work/out" && find . -type f | sort | xargs -d '\n' sha256sum)
"$tool" "$work/in/REPORT.json" "$work/in/CONTEXT.json" "$work/out" >/dev/null 2>&1
after=$(cd "$work/out" && find . -type f | sort | xargs -d '\n' sha256sum)
echo "$before" | while read -r line; do echo "$after" | grep -qxF "$line" || echo "CHANGED: $line"; done
echo "files before: $(echo "$before" | wc -l), after: $(echo "$after" | wc -l)"

echo "== without the Fonts folder"
mkdir -p "$work/res" && cp -r "$root/resources/ReasonCodeSets" "$work/res/"
CALVERIN_RESOURCES="$work/res" "$tool" "$work/in/REPORT.json" "$work/in/CONTEXT.json" "$work/nofonts" >/dev/null 2>&1
pdffonts "$work/nofonts/sample-cover-sheet.pdf" | awk 'NR>2 {print "cover sheet: font " $1}' | sort -u
pdfinfo "$work/nofonts/sample-cover-sheet.pdf" | grep Tagged
