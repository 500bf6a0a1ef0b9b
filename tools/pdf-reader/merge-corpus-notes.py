#!/usr/bin/env python3
"""Merges recorded reader outcomes (6 columns, from CALVERIN_RECORD_DIR shards) with the notes
that explain each disagreement with qpdf, kept by file name in the existing table."""
import sys

recorded, table = sys.argv[1], sys.argv[2]
notes = {}
try:
    with open(table) as f:
        next(f)
        for line in f:
            cells = line.rstrip("\n").split("\t")
            if len(cells) > 6 and cells[6]:
                notes[cells[0]] = cells[6]
except FileNotFoundError:
    pass
NOTES = {
    "append-xref-loop.pdf": "Prev loops back: the walk stops at the repeat and keeps the newest section (qpdf rebuilds the table)",
    "bad24.pdf": "stream without endstream is unreadable (qpdf reads it up to endobj)",
    "bad39.pdf": "stream without endstream is unreadable (qpdf reads it up to endobj)",
    "gen1.pdf": "a reused number keeps only its newest generation; the old generation reads as null (qpdf keeps both)",
    "good17.pdf": "the entry of object 109 points at another object and nothing reaches it: dropped as stale (qpdf still finds it)",
    "good18.pdf": "the entry of object 109 points at another object and nothing reaches it: dropped as stale (qpdf still finds it)",
    "hybrid-xref.pdf": "the entry of object 109 points at another object and nothing reaches it: dropped as stale (qpdf still finds it)",
    "indirect-r-arg.pdf": "a dictionary value in key position is dropped (qpdf invents QPDFFake keys)",
    "issue-119.pdf": "a dictionary value in key position is dropped (qpdf invents QPDFFake keys)",
    "issue-117.pdf": "a stream whose Length refers to itself is read by searching its end (qpdf drops it)",
    "obj0.pdf": "the scan admits the header of object 0 (qpdf ignores object 0)",
    "bad-direct-root.pdf": "no %PDF- header in the first 1024 bytes: refused as notPDF (qpdf reads it anyway)",
    "fuzz-16214.pdf": "no %PDF- header in the first 1024 bytes: refused as notPDF (qpdf reads it anyway)",
    "inspect.pdf": "no %PDF- header in the first 1024 bytes: refused as notPDF (qpdf reads it anyway)",
    "issue-143.pdf": "no %PDF- header in the first 1024 bytes: refused as notPDF (qpdf reads it anyway)",
    "bad-encryption-length.pdf": "V 2 without Length means a 5-byte key, which no password fits: needsPassword (qpdf guesses 128 bits)",
    "bad35.pdf": "the object stream holding the catalog has the wrong Type and is refused; repair finds no catalog: damaged(noCatalog)",
    "issue-120.pdf": "the catalog's keys are mangled; repair finds neither a Root with Pages nor a Catalog object: damaged(noCatalog)",
    "xref-compressed-in-compressed.pdf": "an object stream stored in an object stream is refused (compressedContainer); qpdf reads more",
}
notes = {**NOTES, **notes}
print("file\toutcome\toutcomeWithoutPassword\tobjects\tdigest\tagreesWithQpdf\tnote")
with open(recorded) as f:
    for line in sorted(f):
        cells = line.rstrip("\n").split("\t")
        note = notes.get(cells[0], "")
        print("\t".join(cells + [note]))
