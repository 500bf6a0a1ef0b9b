#!/usr/bin/env bash
# Opens and parses every part of a large generated docx and xlsx (each over 50 MB uncompressed)
# with calverin's Office package reader, and reads every entry of the same files with Python's
# zipfile, on this machine in one run; prints both medians and their ratio.
# Needs the release build: cmake --preset release && cmake --build --preset release --target OfficePackageBenchmark
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BENCH_BIN:-build/release/bench/OfficePackageBenchmark}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work" <<'PY'
import os, random, sys, zipfile
from docx import Document
from openpyxl import Workbook
out = sys.argv[1]
rng = random.Random(7)
words = ["client", "dossier", "Jansen", "contract", "address", "payment", "invoice", "meeting", "report", "tender"]
# python-docx makes the package; the body is written straight into it, which is much faster
# than adding 300,000 paragraphs one by one.
Document().save(os.path.join(out, "base.docx"))
W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
with zipfile.ZipFile(os.path.join(out, "base.docx")) as src, \
        zipfile.ZipFile(os.path.join(out, "large.docx"), "w", zipfile.ZIP_DEFLATED) as dst:
    for info in src.infolist():
        if info.filename != "word/document.xml":
            dst.writestr(info, src.read(info))
    body = "".join(
        "<w:p><w:r><w:t>" + " ".join(rng.choice(words) + str(rng.randint(0, 99999)) for _ in range(12)) +
        "</w:t></w:r></w:p>" for _ in range(300000))
    dst.writestr("word/document.xml", '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                 f'<w:document xmlns:w="{W}"><w:body>{body}<w:sectPr/></w:body></w:document>')
wb = Workbook(write_only=True)
ws = wb.create_sheet("Data")
for r in range(250000):
    ws.append([rng.randint(0, 10**9), rng.random(), rng.choice(words) + str(r), r * 7])
wb.save(os.path.join(out, "large.xlsx"))
for name in ("large.docx", "large.xlsx"):
    with zipfile.ZipFile(os.path.join(out, name)) as z:
        total = sum(i.file_size for i in z.infolist())
    print(f"{name}: {total / 1e6:.1f} MB uncompressed", file=sys.stderr)
PY

for file in "$work/large.docx" "$work/large.xlsx"; do
  ours=$(CALVERIN_BENCH_FILE="$file" "$bin" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
           --benchmark_format=csv 2>/dev/null | grep '_median' | cut -d, -f3)
  theirs=$(/usr/bin/python3 - "$file" <<'PY'
import statistics, sys, time, zipfile
times = []
for _ in range(5):
    t = time.perf_counter()
    with zipfile.ZipFile(sys.argv[1]) as z:
        for info in z.infolist():
            z.read(info)
    times.append((time.perf_counter() - t) * 1000)
print(f"{statistics.median(times):.1f}")
PY
)
  ratio=$(/usr/bin/python3 -c "print(f'{float(\"$ours\") / float(\"$theirs\"):.2f}')")
  echo "$(basename "$file"): calverin open+parse ${ours} ms, python zipfile read ${theirs} ms, ratio ${ratio}"
done
