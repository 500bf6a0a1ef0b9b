#!/usr/bin/env python3
"""Writes a large PDF for the resolve-everything benchmark: PAGES pages (default 2500), each
with its own content stream, font resources and an annotation, then packed by qpdf into object
streams and a cross-reference stream.

Usage: make-bench-pdf.py OUT.pdf [PAGES]
"""
import os
import subprocess
import sys
import tempfile


def main():
    out = sys.argv[1]
    pages = int(sys.argv[2]) if len(sys.argv) > 2 else 2500
    objects = {}
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[3] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    kids = []
    for i in range(pages):
        page, content, annot = 4 + 3 * i, 5 + 3 * i, 6 + 3 * i
        kids.append(f"{page} 0 R")
        text = f"BT /F1 12 Tf 72 720 Td (Page {i + 1} of the benchmark document) Tj ET\n".encode() * 8
        objects[content] = b"<< /Length %d >>\nstream\n" % len(text) + text + b"\nendstream"
        objects[annot] = (f"<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (note {i}) "
                          f"/T (reviewer) /P {page} 0 R >>").encode()
        objects[page] = (f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {content} 0 R "
                         f"/Resources << /Font << /F1 3 0 R >> >> /Annots [{annot} 0 R] >>").encode()
    objects[2] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {pages} >>".encode()
    body = bytearray(b"%PDF-1.7\n")
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(body)
        body += b"%d 0 obj\n" % num + objects[num] + b"\nendobj\n"
    size = max(objects) + 1
    xref = len(body)
    body += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        body += b"%010d 00000 n \n" % offsets[num]
    body += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    with tempfile.NamedTemporaryFile(suffix=".pdf", delete=False) as plain:
        plain.write(body)
    try:
        subprocess.run(["qpdf", "--object-streams=generate", "--compress-streams=y", plain.name, out], check=True)
    finally:
        os.unlink(plain.name)


if __name__ == "__main__":
    main()
