#!/usr/bin/python3
"""calverin-pipeline-run checks what it is asked before it reads a file: a missing input, output folder
or needs-attention folder, an output that exists already or is named twice, an option without its
value or a number that is not one is refused with status 64 and the reason on stderr, for any file
of a --then list, and nothing is written, not even for the files before it. Its status is 0 only
when every output passed and lies under its own name: an output sent to its needs-attention folder
gives 2, with the record on stdout.

Usage: check-arguments.py RUN-TOOL WORK-FOLDER"""
import json
import os
import shutil
import struct
import subprocess
import sys
import zlib

tool, work = sys.argv[1], sys.argv[2]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
failures = []


def check(condition, text):
    print(("ok   " if condition else "FAIL ") + text, flush=True)
    if not condition:
        failures.append(text)


def white_png(path, width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    rows = b"".join(b"\x00" + b"\xff" * width for _ in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


page = os.path.join(work, "blank.png")
white_png(page, 300, 200)
out = os.path.join(work, "out")
os.makedirs(out)
existing = os.path.join(out, "existing.png")
with open(existing, "wb") as f:
    f.write(b"kept as it is")
attention = os.path.join(work, "attention")
os.makedirs(attention)
missing = os.path.join(work, "no-such-folder")
first = os.path.join(out, "first.png")

refusals = [
    ("an output folder that is missing",
     [page, first, "--then", page, os.path.join(missing, "second.png")], "does not exist"),
    ("a needs-attention folder that is missing",
     [page, first, "--then", page, os.path.join(out, "second.png"), "--needs-attention", missing], "does not exist"),
    ("a needs-attention folder that is a file",
     [page, first, "--needs-attention", existing], "is not a folder"),
    ("an output that exists already", [page, first, "--then", page, existing], "already exists"),
    ("a limit that is not a number", [page, first, "--limit", "lots"], "--limit"),
    ("an input that is missing", [page, first, "--then", os.path.join(work, "no-such.png"), os.path.join(out, "b.png")],
     "does not exist"),
    ("an input that is a folder", [page, first, "--then", out, os.path.join(out, "b.png")], "is not a file"),
    ("an output named twice", [page, first, "--then", page, os.path.join(out, ".", "first.png")], "named twice"),
    ("an option without its value", [page, first, "--needs-attention"], "--needs-attention takes a folder"),
    # Permission bits let the system administrator write anywhere; the folder is tried instead.
    ("an output folder that takes no files", [page, first, "--then", page, "/proc/out.png"], "cannot be written to"),
    ("an output name longer than its folder takes", [page, first, "--then", page, os.path.join(out, "x" * 300 + ".png")],
     "is longer than its folder takes"),
    ("a second output given twice", [page, first, "--second", os.path.join(out, "b.png"), "--second",
                                     os.path.join(out, "c.png")], "--second is given once"),
]
for label, args, reason in refusals:
    result = subprocess.run([tool, *args], capture_output=True, text=True)
    check(result.returncode == 64, "%s: status 64 (%d)" % (label, result.returncode))
    check(reason in result.stderr and result.stderr.startswith("calverin-pipeline-run: "),
          "%s: the reason on stderr (%s)" % (label, result.stderr.strip()[-300:]))
    check(not result.stdout.strip(), "%s: nothing on stdout" % label)
    check(sorted(os.listdir(out)) == ["existing.png"] and not os.listdir(attention),
          "%s: nothing is written, also not for the file before it (%s)" % (label, os.listdir(out)))
check(open(existing, "rb").read() == b"kept as it is", "the existing file is left as it was")

# A born-digital page with an account number twice: boxed, it passes; with the second box left open,
# the check finds the number it decided, the output goes to the needs-attention folder and the
# status says so.
def text_pdf(path, lines):
    body = "BT /F1 12 Tf 72 720 Td 18 TL " + " ".join("(%s) '" % line for line in lines) + " ET"
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
               "/Contents 4 0 R >>",
               "<< /Length %d >>\nstream\n%s\nendstream" % (len(body), body),
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
    data, offsets = "%PDF-1.4\n", []
    for number, text in enumerate(objects, 1):
        offsets.append(len(data))
        data += "%d 0 obj\n%s\nendobj\n" % (number, text)
    xref = len(data)
    data += "xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    data += "".join("%010d 00000 n \n" % o for o in offsets)
    data += "trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(data.encode("latin-1"))


account = "NL91 ABNA 0417 1643 00"
letter = os.path.join(work, "letter.pdf")
text_pdf(letter, ["Please pay into account %s this week." % account, "The account %s is ours." % account])
passed = os.path.join(out, "passed.pdf")
spared = os.path.join(out, "spared.pdf")
result = subprocess.run([tool, letter, passed, "--second", spared, "--unbox", account, "--needs-attention",
                         attention], capture_output=True, text=True)
try:
    record = json.loads(result.stdout)
except ValueError:
    record = None
check(isinstance(record, dict), "the record is printed (%s)" % result.stderr.strip()[-300:])
if isinstance(record, dict):
    check(all(o["passed"] for o in record["outputs"]) and os.path.exists(passed),
          "the boxed output passed and lies under its name")
    second = record["second"]["outputs"]
    check(not any(o["passed"] for o in second) and not os.path.exists(spared) and
          os.path.exists(os.path.join(attention, "spared.pdf")),
          "the output with its box left open went to the needs-attention folder")
check(result.returncode == 2, "an output in the needs-attention folder makes the status 2 (%d)" % result.returncode)
alone = os.path.join(out, "alone.pdf")
result = subprocess.run([tool, letter, alone], capture_output=True, text=True)
check(result.returncode == 0 and os.path.exists(alone), "every output delivered: status 0 (%d: %s)"
      % (result.returncode, result.stderr.strip()[-300:]))
# The same in a --then list: one file's output in the needs-attention folder makes the whole run's
# status 2, the others delivered.
again = os.path.join(out, "again.pdf")
kept = os.path.join(out, "kept.pdf")
result = subprocess.run([tool, letter, again, "--then", letter, kept, "--unbox", account, "--needs-attention",
                         attention], capture_output=True, text=True)
check(result.returncode == 2 and os.path.exists(again) and not os.path.exists(kept),
      "one of several outputs held back: status 2 (%d)" % result.returncode)

# A failed output with nowhere else to go leaves nothing in the folder it was to go to: the written
# file waited there unnamed while it was checked, and goes with the run.
lone = os.path.join(work, "lone")
os.makedirs(lone, exist_ok=True)
opened = subprocess.run([tool, letter, os.path.join(lone, "open.pdf"), "--unbox", account], capture_output=True,
                        text=True)
check(opened.returncode == 2 and os.listdir(lone) == [],
      "a failed output leaves no file in its folder (%d: %s)" % (opened.returncode, os.listdir(lone)))

# Progress as the app shows it, a line a page, on stderr.
check("Reading page 1 of 1" in result.stderr and "Writing page 1 of 1" in result.stderr,
      "progress on stderr (%s)" % result.stderr.strip()[-300:])

# Pages that are refused say so as the app does, and nothing is written: a page past the pixel
# budget, and a page whose content unpacks past the reader's limits (100 MiB of spaces before a
# name), refused before it is drawn.
makes = os.path.join(os.path.dirname(os.path.abspath(__file__)), "make-hostile-pages.py")
for kind, args, said in [("huge-page", [], "This page is too large to read: 694443888889 pixels; the limit is 80000000."),
                         ("content-bomb", ["100"], "Page 1 is too complex to read safely.")]:
    hostile = os.path.join(work, kind + ".pdf")
    subprocess.run([sys.executable, makes, kind, hostile, *args], check=True)
    refused = os.path.join(out, kind + "-out.pdf")
    result = subprocess.run([tool, hostile, refused], capture_output=True, text=True)
    check(result.returncode == 1 and said in result.stderr and not os.path.exists(refused),
          "%s: refused with the app's message (%d: %s)" % (kind, result.returncode, result.stderr.strip()[-300:]))

print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
