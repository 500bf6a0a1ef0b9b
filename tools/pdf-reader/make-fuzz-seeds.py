#!/usr/bin/env python3
"""Writes small seed documents for the open fuzz target into pdf-reader/fuzz/seeds: an intact
classic file, its object-stream, encrypted (RC4 and AES) and damaged variants."""
import os
import subprocess
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "pdf-reader", "fuzz", "seeds")


def classic(objects, trailer=b"<< /Size %d /Root 1 0 R >>"):
    body = bytearray(b"%PDF-1.7\n")
    offsets = {}
    for num, text in objects:
        offsets[num] = len(body)
        body += b"%d 0 obj\n" % num + text + b"\nendobj\n"
    size = max(offsets) + 1
    xref = len(body)
    body += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        body += (b"%010d 00000 n \n" % offsets[num]) if num in offsets else b"0000000000 00000 f \n"
    body += b"trailer\n" + (trailer % size if b"%d" in trailer else trailer)
    body += b"\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(body)


content = b"BT /F1 12 Tf 72 720 Td (Seed) Tj ET"
objects = [
    (1, b"<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R >>"),
    (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
    (3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> /Annots [<< /Subtype /Text /Contents (note) >>] >>"),
    (4, b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"),
    (5, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"),
    (6, b"<< /Type /Outlines /Count 0 >>"),
]
os.makedirs(OUT, exist_ok=True)
base = os.path.join(OUT, "classic.pdf")
with open(base, "wb") as f:
    f.write(classic(objects))
runs = {
    "objstm.pdf": ["--object-streams=generate"],
    "rc4.pdf": ["--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n", "--"],
    "aes256.pdf": ["--object-streams=generate", "--encrypt", "", "owner", "256", "--"],
}
for name, args in runs.items():
    subprocess.run(["qpdf", "--static-id", *args, base, os.path.join(OUT, name)], check=True)
data = open(base, "rb").read()
damaged = {
    "no-startxref.pdf": data[: data.rfind(b"startxref")],
    "bad-length.pdf": data.replace(b"/Length %d" % len(content), b"/Length 999"),
    "shifted.pdf": b"junk" * 16 + data,
    "prev-loop.pdf": data.replace(b"/Root 1 0 R", b"/Root 1 0 R /Prev %d" % data.rfind(b"xref")),
}
for name, bytes_ in damaged.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(bytes_)
