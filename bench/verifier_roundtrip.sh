#!/bin/sh
# Office outputs verified by the confined helper process (one process per output, the output sent
# as a file descriptor) against converting the same documents with LibreOffice, the tool a user
# would otherwise open them with: COUNT (50) requests for a ~5 MB .docx, then the same COUNT
# through `libreoffice --headless --convert-to pdf`. A request for a tiny document shows the
# helper's own start-up cost. Prints the ratio.
# Usage: bench/verifier_roundtrip.sh [build-dir]    (COUNT overrides 50)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
count=${COUNT:-50}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
driver=$build/bench/verifier_roundtrip
if [ ! -x "$driver" ] || [ ! -x "$build/libexec/calverin/calverin-verifier" ]; then
  cmake --preset release >/dev/null
  cmake --build "$build" --target verifier_roundtrip calverin-verifier -j2 >/dev/null
fi
/usr/bin/python3 - "$work/big.docx" "$work/small.docx" <<'PY'
import io, os, random, sys, zlib, struct
import docx
from docx.shared import Inches
def png(w, h, seed):
    rnd = random.Random(seed)
    raw = b"".join(b"\x00" + bytes(rnd.getrandbits(8) for _ in range(w * 3)) for _ in range(h))
    def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b"")
d = docx.Document()
d.core_properties.author = "Jane Roe"
for i in range(40):
    d.add_paragraph("Paragraph %d: the contract between Jane Roe and the council of Utrecht." % i)
for i in range(5):
    d.add_picture(io.BytesIO(png(640, 520, i)), width=Inches(4))
d.save(sys.argv[1])
s = docx.Document(); s.add_paragraph("A short note."); s.save(sys.argv[2])
PY
size=$(stat -c %s "$work/big.docx")
mkdir -p "$work/out-big" "$work/out-small" "$work/lo"
ours=$("$driver" "$work/big.docx" "$work/out-big" "$count")
spawn=$("$driver" "$work/small.docx" "$work/out-small" 20)
now() { date +%s.%N; }
t0=$(now)
i=0
while [ "$i" -lt "$count" ]; do
  libreoffice --headless --convert-to pdf --outdir "$work/lo" "$work/big.docx" >/dev/null 2>&1
  i=$((i + 1))
done
t1=$(now)
/usr/bin/python3 - "$ours" "$spawn" "$t0" "$t1" "$count" "$size" <<'PY'
import sys
ours = sys.argv[1].split(); spawn = sys.argv[2].split()
lo = float(sys.argv[4]) - float(sys.argv[3]); n = int(sys.argv[5])
print("%d requests for a %.1f MB .docx" % (n, int(sys.argv[6]) / 1e6))
print("  verifier helper: %.2f s (%.0f ms each, %s)" % (float(ours[3]) / 1000, float(ours[5]), ours[7]))
print("  libreoffice --convert-to pdf: %.2f s (%.0f ms each)" % (lo, lo * 1000 / n))
print("  ratio helper / libreoffice: %.3f (aim: at most 0.2)" % (float(ours[3]) / 1000 / lo))
print("  a tiny document through the helper: %.1f ms each (aim: spawn overhead at most 30 ms)" % float(spawn[5]))
PY
