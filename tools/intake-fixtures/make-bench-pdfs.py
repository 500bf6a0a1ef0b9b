#!/usr/bin/python3
"""Benchmark inputs for intake: a scanned PDF (pages drawn at 300 dpi, wrapped by img2pdf) and a
long born-digital PDF with a text layer on every page.

    make-bench-pdfs.py OUTDIR [scan pages] [text pages]
"""
import os
import subprocess
import sys

import fitz

out = sys.argv[1]
scan_pages = int(sys.argv[2]) if len(sys.argv) > 2 else 20
text_pages = int(sys.argv[3]) if len(sys.argv) > 3 else 500
os.makedirs(out, exist_ok=True)

LINES = ["Contract reference {n} between the parties named below",
         "Contact: alice.smith{n}@example.com, telephone 020 7946 {n:04d}",
         "IBAN GB82 WEST 1234 5698 7654 32, sort code 12-34-56",
         "The tenant agrees to pay the rent on the first day of each month",
         "Signed in Leeds on 3 March 2021 by Alice Smithson and Bob Jones"]

pngs = []
for n in range(scan_pages):
    doc = fitz.open()
    page = doc.new_page(width=595.28, height=841.89)
    y = 90
    for i in range(18):
        page.insert_text((60, y), LINES[i % len(LINES)].format(n=n), fontsize=11)
        y += 38
    p = os.path.join(out, f"scan-{n:03d}.png")
    page.get_pixmap(dpi=300, colorspace=fitz.csGRAY).save(p)
    pngs.append(p)
subprocess.run(["img2pdf", "--output", os.path.join(out, "scanned.pdf")] + pngs, check=True)
for p in pngs:
    os.remove(p)

doc = fitz.open()
for n in range(text_pages):
    page = doc.new_page(width=595.28, height=841.89)
    y = 60
    for i in range(45):
        page.insert_text((50, y), LINES[(n + i) % len(LINES)].format(n=n), fontsize=10)
        y += 16
doc.save(os.path.join(out, "born-digital.pdf"), garbage=3, deflate=True)
