#!/bin/sh
# The digest of 20 page rasters of 2480 x 3508 pixels (A4 at 300 dpi), against sha256sum of the
# same pixels as binary PPM files written by `pdftoppm -r 300`; prints the medians and their ratio.
# Usage: bench/raster-digest-vs-sha256sum.sh [build-dir] [runs]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ ! -x "$build/bench/RasterDigestBench" ]; then
  cmake --preset release -B "$build" >/dev/null
  cmake --build "$build" --target RasterDigestBench -j3 >/dev/null
fi

# 20 A4 pages with text and shaded boxes, so the pixels are not one colour.
/usr/bin/python3 - "$work/pages.pdf" <<'PY'
import sys, zlib
pages = 20
objects = []
def add(body):
    objects.append(body)
    return len(objects)
font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
page_ids = []
contents = []
for p in range(pages):
    ops = []
    for i in range(40):
        g = ((p * 40 + i) % 10) / 10
        ops.append(f"{g:.1f} g {40 + (i % 5) * 100} {60 + i * 18} 90 12 re f")
        ops.append(f"BT /F1 11 Tf {60 + (i % 3) * 150} {70 + i * 18} Td (Page {p + 1} line {i} Jane Doe 0{i}71 555 01{p}) Tj ET")
    stream = zlib.compress("\n".join(ops).encode())
    cid = add(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(stream) + stream + b"\nendstream")
    contents.append(cid)
kids = []
for cid in contents:
    kids.append(add(b"<< /Type /Page /Parent PARENT 0 R /MediaBox [0 0 595.2 841.92] /Resources << /Font << /F1 %d 0 R >> >> /Contents %d 0 R >>" % (font, cid)))
parent = add(b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) + b"] /Count %d >>" % len(kids))
catalog = add(b"<< /Type /Catalog /Pages %d 0 R >>" % parent)
out = bytearray(b"%PDF-1.4\n")
offsets = []
for n, body in enumerate(objects, 1):
    body = body.replace(b"PARENT", str(parent).encode())
    offsets.append(len(out))
    out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
for o in offsets:
    out += b"%010d 00000 n \n" % o
out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, catalog, xref)
open(sys.argv[1], "wb").write(out)
PY
pdftoppm -r 300 "$work/pages.pdf" "$work/page"
count=$(ls "$work"/page-*.ppm | wc -l)
size=$(head -c 20 "$(ls "$work"/page-*.ppm | head -1)" | sed -n 2p | tr " " "x")

CALVERIN_BENCH_PPM_DIR=$work "$build/bench/RasterDigestBench" --benchmark_repetitions="$runs" \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null >"$work/ours.csv"
ours=$(awk -F, '/DigestAllRasters.*_median/ {print $3}' "$work/ours.csv")

: >"$work/sha.txt"
i=0
while [ "$i" -lt "$runs" ]; do
  start=$(date +%s%N)
  sha256sum "$work"/page-*.ppm >/dev/null
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 )) >>"$work/sha.txt"
  i=$((i + 1))
done
sha_ms=$(sort -n "$work/sha.txt" | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.3f", m/1000}')

echo "rasters: $count of $size pixels (pdftoppm -r 300)"
echo "RasterDigest, all rasters (median of $runs): ${ours} ms"
echo "sha256sum of the PPM files (median of $runs): ${sha_ms} ms"
awk -v a="$ours" -v b="$sha_ms" 'BEGIN { printf "ratio RasterDigest / sha256sum: %.2f\n", a / b }'
