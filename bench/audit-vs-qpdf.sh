#!/usr/bin/env bash
# The audit's container side against `qpdf --check`: ten PDFs of 20 to 200 MB (pages of
# incompressible image data in Flate streams) go through the container reader, the container
# side of the recipient check and the canary scan (two canaries), and through qpdf --check.
# One run each; prints the summed wall times and their ratio, then the peak memory of both on a
# stream bomb (one Flate stream that inflates to 1 GiB).
# Needs the release build: cmake --preset release && cmake --build --preset release --target audit-bench
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool="$root/build/release/CalverinKit/audit-bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import os, sys, zlib
work = sys.argv[1]

def write_pdf(path, streams):
    """streams: list of (dict_text, data) per page image; one page per image."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    def obj(body, data=None):
        offsets.append(len(out))
        out.extend(f"{len(offsets)} 0 obj\n".encode() + body)
        if data is not None:
            out.extend(b"\nstream\n" + data + b"\nendstream")
        out.extend(b"\nendobj\n")
    n = len(streams)
    kids = " ".join(f"{3 + 3 * i} 0 R" for i in range(n))
    obj(b"<< /Type /Catalog /Pages 2 0 R >>")
    obj(f"<< /Type /Pages /Kids [{kids}] /Count {n} >>".encode())
    for i, (d, data) in enumerate(streams):
        p = 3 + 3 * i
        obj(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 {p + 1} 0 R >> >> /Contents {p + 2} 0 R >>".encode())
        obj(f"<< {d} /Length {len(data)} >>".encode(), data)
        content = b"q 612 0 0 792 0 0 cm /Im0 Do Q"
        obj(f"<< /Length {len(content)} >>".encode(), content)
    xref = len(out)
    out.extend(f"xref\n0 {len(offsets) + 1}\n0000000000 65535 f \n".encode())
    for o in offsets:
        out.extend(f"{o:010d} 00000 n \n".encode())
    out.extend(f"trailer\n<< /Size {len(offsets) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode())
    with open(path, "wb") as f:
        f.write(out)

side = 1500
image = f"/Type /XObject /Subtype /Image /Width {side} /Height {side} /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode"
for k in range(1, 11):
    target = k * 20 * 1000 * 1000
    pages = max(1, round(target / (side * side * 3)))
    write_pdf(f"{work}/file-{k:02d}.pdf", [(image, zlib.compress(os.urandom(side * side * 3), 1)) for _ in range(pages)])

# The bomb: one page whose image stream inflates to 1 GiB of spaces.
packer = zlib.compressobj(9)
chunk = b" " * (1 << 20)
bomb = b"".join(packer.compress(chunk) for _ in range(1024)) + packer.flush()
write_pdf(f"{work}/bomb.pdf", [(image, bomb)])
PY

ours=0
theirs=0
total=0
for f in "$work"/file-*.pdf; do
  size=$(stat -c %s "$f")
  total=$((total + size))
  o=$( { /usr/bin/time -f '%e %M' "$tool" "$f" "Jansen" "NL91ABNA0417164300" >/dev/null; } 2>&1 | tail -1)
  t=$( { /usr/bin/time -f '%e %M' qpdf --check "$f" >/dev/null; } 2>&1 | tail -1)
  printf '%-12s %6.1f MB  ours %6.2f s %7d KB | qpdf --check %6.2f s %7d KB\n' "$(basename "$f")" \
    "$(echo "$size / 1000000" | bc -l)" ${o% *} ${o#* } ${t% *} ${t#* }
  ours=$(echo "$ours + ${o% *}" | bc -l)
  theirs=$(echo "$theirs + ${t% *}" | bc -l)
done
printf 'ten files, %.0f MB: ours %.2f s, qpdf --check %.2f s, time ratio %.2f\n' \
  "$(echo "$total / 1000000" | bc -l)" "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"

bomb="$work/bomb.pdf"
bsize=$(stat -c %s "$bomb")
o=$( { /usr/bin/time -f '%e %M' "$tool" "$bomb" "Jansen" >/dev/null; } 2>&1 | tail -1)
t=$( { /usr/bin/time -f '%e %M' qpdf --check "$bomb" >/dev/null || true; } 2>&1 | tail -1)
printf 'stream bomb (%d KB, 1 GiB inflated): ours %.2f s peak %d KB (bound %d KB) | qpdf --check %.2f s peak %d KB\n' \
  $((bsize / 1024)) ${o% *} ${o#* } $((64 * 1024 + bsize / 1024)) ${t% *} ${t#* }
