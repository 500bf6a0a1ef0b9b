#!/usr/bin/python3
"""calverin-pipeline-run writes an output in the format its name asks for, and an image output as
its input was: a greyscale PNG of 200 dpi gives a greyscale PNG of 200 dpi (or a PDF when a .pdf is
asked for), an RGB JPEG a PNG in RGB with its resolution, and a two-page bilevel G4 TIFF of 100 dpi
a two-page bilevel G4 TIFF of 100 dpi. Each output is read with file, pdfimages, tiffinfo and
identify, and its record says what was written. A name that asks for no format is refused.

Usage: check-image-outputs.py RUN-TOOL WORK-FOLDER"""
import json
import os
import re
import shutil
import subprocess
import sys

tool, work = sys.argv[1], sys.argv[2]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
failures = []


def check(condition, text):
    print(("ok   " if condition else "FAIL ") + text, flush=True)
    if not condition:
        failures.append(text)


def run(args):
    return subprocess.run(args, capture_output=True, text=True)


# Letters on a page, drawn by ImageMagick, with an account number the export boxes.
LINES = ["Dear Ms Example,", "", "the refund goes to account NL91 ABNA 0417 1643 00", "as agreed on the phone.",
         "", "Kind regards"]


def page(path, width, height, extra):
    args = ["convert", "-size", "%dx%d" % (width, height), "xc:white", "-fill", "black", "-pointsize",
            str(height // 60)]
    for n, line in enumerate(LINES):
        if line:
            args += ["-annotate", "+%d+%d" % (width // 10, height // 8 + n * height // 30), line]
    subprocess.run(args + extra + [path], check=True)


letter = os.path.join(work, "letter.png")
page(letter, 1654, 2339, ["-colorspace", "Gray", "-define", "png:color-type=0", "-units", "PixelsPerInch",
                          "-density", "200"])
photo = os.path.join(work, "photo.jpg")
page(photo, 1240, 1754, ["-fill", "#c04020", "-draw", "rectangle 900,1500 1200,1700", "-units", "PixelsPerInch",
                         "-density", "150", "-quality", "85"])
fax_pages = []
for n in range(2):
    p = os.path.join(work, "fax-%d.png" % n)
    page(p, 827, 1169, [])
    fax_pages.append(p)
fax = os.path.join(work, "fax.tif")
subprocess.run(["convert", *fax_pages, "-monochrome", "-compress", "Group4", "-units", "PixelsPerInch", "-density",
                "100", fax], check=True)

out = os.path.join(work, "out")
attention = os.path.join(work, "attention")
os.makedirs(out)
os.makedirs(attention)

refused = run([tool, letter, os.path.join(out, "letter.jpg")])
check(refused.returncode == 64 and "must end in .pdf, .png, .tif or .tiff" in refused.stderr,
      "a name that asks for no format we write is refused (%d: %s)" % (refused.returncode, refused.stderr.strip()))

jobs = [("letter.png as a PDF", letter, "letter.pdf"), ("letter.png as a PNG", letter, "letter.png"),
        ("the JPEG as a PNG", photo, "photo.png"), ("the fax as a TIFF", fax, "fax.tif")]
args = []
for _, source, name in jobs:
    args += ["--then", source, os.path.join(out, name), "--needs-attention", attention]
result = run([tool, *args[1:]])
try:
    runs = json.loads(result.stdout)["runs"]
except (ValueError, KeyError, TypeError):
    runs = []
check(len(runs) == len(jobs), "one record per file (%s)" % (result.stderr.strip()[-400:]))


def written(record):
    entry = record.get("outputs", [{}])[0]
    return entry, entry.get("writtenTo")


def identify(path):
    text = run(["identify", "-units", "PixelsPerInch", "-format", "%[type] %x %y %m\\n", path]).stdout.split("\n")
    return [line.split() for line in text if line.strip()]


expected = {
    "letter.pdf": dict(file="PDF document", format="pdf"),
    "letter.png": dict(file="8-bit grayscale", format="png", colour=["grey"], dpi=200, identify="Grayscale"),
    "photo.png": dict(file="8-bit/color RGB", format="png", colour=["rgb"], dpi=150, identify="TrueColor"),
    "fax.tif": dict(file="TIFF image data", format="tiff", colour=["bilevel", "bilevel"], dpi=100,
                    identify="Bilevel"),
}
for (label, source, name), record in zip(jobs, runs):
    if "error" in record:
        check(False, "%s: exported (%s)" % (label, record["error"]))
        continue
    entry, path = written(record)
    want = expected[name]
    check(isinstance(path, str) and os.path.exists(path), "%s: written (%s)" % (label, path))
    if not isinstance(path, str) or not os.path.exists(path):
        continue
    described = run(["file", "-b", path]).stdout.strip()
    check(want["file"] in described, "%s: file says %s (%s)" % (label, want["file"], described))
    check(entry.get("format") == want["format"], "%s: the record says %s (%s)" % (label, want["format"],
                                                                              entry.get("format")))
    if want["format"] == "pdf":
        listing = run(["pdfimages", "-list", path]).stdout.splitlines()[2:]
        ppi = [(round(float(line.split()[12])), round(float(line.split()[13]))) for line in listing if line.strip()]
        check(ppi == [(200, 200)], "%s: pdfimages lists one image of 200 ppi (%s)" % (label, ppi))
        continue
    images = entry.get("images", [])
    check([i["colour"] for i in images] == want["colour"], "%s: the record says %s (%s)" % (label, want["colour"],
                                                                                         images))
    check(all(i["dpi"] is not None and round(i["dpi"]) == want["dpi"] for i in images),
          "%s: the record says %d dpi (%s)" % (label, want["dpi"], images))
    seen = identify(path)
    check(len(seen) == len(want["colour"]) and all(s[0] == want["identify"] for s in seen),
          "%s: identify says %s (%s)" % (label, want["identify"], seen))
    check(all(round(float(s[1])) == want["dpi"] and round(float(s[2])) == want["dpi"] for s in seen),
          "%s: identify says %d dpi (%s)" % (label, want["dpi"], seen))
    if name == "fax.tif":
        info = run(["tiffinfo", path]).stdout
        check(info.count("TIFF Directory") == 2, "%s: tiffinfo finds two pages" % label)
        check(len(re.findall(r"Bits/Sample: 1\b", info)) == 2, "%s: tiffinfo: one bit a sample on each" % label)
        check(info.count("CCITT Group 4") == 2, "%s: tiffinfo: G4 on each page" % label)
        check(len(re.findall(r"Resolution: 100, 100 pixels/inch", info)) == 2, "%s: tiffinfo: 100 dpi" % label)
        size_in, size_out = os.path.getsize(source), os.path.getsize(path)
        check(size_out < 4 * size_in, "%s: %d bytes for %d in" % (label, size_out, size_in))

print("%d failed" % len(failures) if failures else "all passed")
sys.exit(1 if failures else 0)
