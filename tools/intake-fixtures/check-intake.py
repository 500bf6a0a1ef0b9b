#!/usr/bin/python3
"""Checks what the intake probe reports against real tools, on the fixtures of make-fixtures.py.

    check-intake.py PROBE FIXTURE_DIR

- raster sizes against `pdfinfo -box` (crop box, rotation) at the probe's resolution;
- text-layer words against PyMuPDF get_text("words") (same texts; boxes compared by IoU);
- inventory against pikepdf, `pdfdetach -list` and the count of %%EOF markers;
- refusals: exact message, peak memory, nothing written beside the input.
"""
import json
import os
import re
import resource
import subprocess
import sys

import fitz
import pikepdf

probe, fixtures = sys.argv[1], sys.argv[2]
passed = failed = 0


def check(ok, what):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print("FAIL:", what)


def run_probe(name, *args):
    p = subprocess.run(["/usr/bin/time", "-f", "%M", probe, os.path.join(fixtures, name), *args],
                       capture_output=True, text=True)
    rss_kb = int(p.stderr.strip().splitlines()[-1])
    return json.loads(p.stdout), p.returncode, rss_kb


def pdfinfo_box(name):
    out = subprocess.run(["pdfinfo", "-box", os.path.join(fixtures, name)], capture_output=True, text=True).stdout
    crop = [float(v) for v in re.search(r"CropBox:\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)", out).groups()]
    rot = int(re.search(r"Page rot:\s+(\d+)", out).group(1))
    return crop, rot


def iou(a, b):
    ax1, ay1, bx1, by1 = a[0] + a[2], a[1] + a[3], b[0] + b[2], b[1] + b[3]
    iw = max(0, min(ax1, bx1) - max(a[0], b[0]))
    ih = max(0, min(ay1, by1) - max(a[1], b[1]))
    inter = iw * ih
    union = a[2] * a[3] + b[2] * b[3] - inter
    return inter / union if union > 0 else 0


def hiou(a, b):
    inter = max(0, min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0]))
    union = max(a[0] + a[2], b[0] + b[2]) - min(a[0], b[0])
    return inter / union if union > 0 else 0


# Rotations and crop boxes.
ious = []
for rotation in (0, 90, 180, 270):
    for crop in ("", "-crop"):
        name = f"rotate-{rotation}{crop}.pdf"
        report, code, _ = run_probe(name, "--dpi", "150")
        check(code == 0, f"{name} opens")
        unit = report["units"][0]
        box, rot = pdfinfo_box(name)
        cw, ch = box[2] - box[0], box[3] - box[1]
        if rot % 180:
            cw, ch = ch, cw
        scale = unit["raster"]["dpi"] / 72
        expected = (int(cw * scale + 0.5), int(ch * scale + 0.5))
        got = (unit["raster"]["width"], unit["raster"]["height"])
        check(got == expected, f"{name} raster {got} against pdfinfo -box {expected}")
        fdoc = fitz.open(os.path.join(fixtures, name))
        page = fdoc[0]
        W, H = page.rect.width, page.rect.height
        theirs = []
        for w in page.get_text("words"):
            r = fitz.Rect(w[:4]) * page.rotation_matrix
            theirs.append((w[4], [r.x0 / W, r.y0 / H, r.width / W, r.height / H]))
        ours = [(w["text"], w["bounds"]) for w in unit["words"]]
        check(sorted(t for t, _ in ours) == sorted(t for t, _ in theirs), f"{name} word texts")
        for text, b in ours:
            match = [tb for tt, tb in theirs if tt == text]
            if not match:
                continue
            best = max(match, key=lambda tb: iou(b, tb))
            ious.append(iou(b, best))
            # Along the line the boxes must agree, and across it both take the font's whole line.
            along = hiou(b, best) if rotation % 180 == 0 else hiou([b[1], 0, b[3], 1], [best[1], 0, best[3], 1])
            cx, cy = b[0] + b[2] / 2, b[1] + b[3] / 2
            inside = best[0] <= cx <= best[0] + best[2] and best[1] <= cy <= best[1] + best[3]
            check(along >= 0.8 and inside, f"{name} word {text}: along-line IoU {along:.2f}, centre inside {inside}")
            check(ious[-1] >= 0.8, f"{name} word {text}: IoU {ious[-1]:.2f} against PyMuPDF")
print(f"word boxes against PyMuPDF: full IoU min {min(ious):.2f} mean {sum(ious) / len(ious):.2f} over {len(ious)} words")

# Native resolution: a 2550-pixel-wide image over 612 points gives 300 dpi (default set to 150).
report, code, _ = run_probe("native-300.pdf", "--dpi", "150")
check(abs(report["units"][0]["raster"]["dpi"] - 300) < 1e-9, "native resolution 300 dpi")
check((report["units"][0]["raster"]["width"], report["units"][0]["raster"]["height"]) == (2550, 3300),
      "native raster 2550 x 3300")

# A three-page scan made by img2pdf: every page drawn at the scan's own resolution, the raster the
# size of the scanned image (pdfimages -list), no text layer.
report, code, _ = run_probe("scan-3pages.pdf")
images = [line.split() for line in subprocess.run(["pdfimages", "-list", os.path.join(fixtures, "scan-3pages.pdf")],
                                                   capture_output=True, text=True).stdout.splitlines()[2:]]
check(len(report["units"]) == 3 and not report["inventory"]["hasTextLayer"], "scan has three units and no text layer")
for unit, image in zip(report["units"], images):
    r = unit["raster"]
    check((r["width"], r["height"]) == (int(image[3]), int(image[4])) and abs(r["dpi"] - 300) < 1e-9 and not unit["words"],
          f"scan page {unit['index']}: raster {r} against pdfimages {image[3]}x{image[4]}")

# The three-page scan analysed by the engine: the e-mail address and IBAN on page 1 are found
# where tesseract's own TSV puts their words; a surname found on page 1 spreads to page 3.
p = subprocess.run([probe, os.path.join(fixtures, "scan-3pages.pdf"), "--analyse", "--no-words"],
                   capture_output=True, text=True, env={**os.environ, "OMP_THREAD_LIMIT": "1"})
analysis = json.loads(p.stdout).get("analysis", [])
check(len(analysis) == 3, f"scan analysed: {p.stdout[-300:]}")
if analysis:
    # One OpenMP thread, as for the probe: its spinning threads took minutes on a busy machine.
    tsv = subprocess.run(["tesseract", os.path.join(fixtures, "scan-1.png"), "-", "tsv"], capture_output=True,
                         text=True, env={**os.environ, "OMP_THREAD_LIMIT": "1"}).stdout.splitlines()
    words = []
    for line in tsv[1:]:
        f = line.split("\t")
        if len(f) == 12 and f[0] == "5" and f[11].strip():
            words.append((f[11], [int(f[6]), int(f[7]), int(f[8]), int(f[9])]))
    W, H = analysis[0]["pixelSize"]

    def tesseract_box(predicate):
        boxes = [b for t, b in words if predicate(t)]
        if not boxes:
            return None
        x0, y0 = min(b[0] for b in boxes), min(b[1] for b in boxes)
        x1, y1 = max(b[0] + b[2] for b in boxes), max(b[1] + b[3] for b in boxes)
        return [x0 / W, y0 / H, (x1 - x0) / W, (y1 - y0) / H]

    expected = {"email_address": tesseract_box(lambda t: "@" in t),
                "iban": tesseract_box(lambda t: t in ("GB82", "WEST", "1234", "5698", "7654", "32"))}
    for category, theirs in expected.items():
        found = [d for d in analysis[0]["detections"] if d["category"] == category]
        best = max((iou(d["bounds"], theirs) for d in found), default=0) if theirs else 0
        print(f"scan page 1 {category}: IoU against tesseract TSV {best:.2f}")
        check(best >= 0.5, f"scan page 1 {category} meets tesseract's box (IoU {best:.2f})")
    names = [d for d in analysis[0]["detections"] if d["category"] == "personal_name"]
    if names:
        check(any(d["detectorID"] == "CalverinKit.CrossUnitPropagator" for d in analysis[2]["detections"]),
              "surname spread to page 3")
    else:
        print("scan page 1: no personal name found by this engine configuration; propagation not exercised")

# Inventory against pikepdf, pdfdetach and the %%EOF count.
report, code, _ = run_probe("hidden.pdf", "--no-render")
inv = report["inventory"]
path = os.path.join(fixtures, "hidden.pdf")
with pikepdf.open(path) as pdf:
    check(inv["infoKeys"] == sorted(str(k)[1:] for k in pdf.docinfo.keys()), f"info keys {inv['infoKeys']}")
    check(inv["hasXMP"] == ("/Metadata" in pdf.Root), "XMP")
    check(inv["attachments"] == len(pdf.attachments), f"attachments {inv['attachments']} against pikepdf")
    fields = pdf.Root.AcroForm.Fields
    check(inv["formFields"] == len(fields), "form fields")
    check(inv["formFieldsWithValues"] == sum(1 for f in fields if "/V" in f), "fields with values")
    check(inv["hiddenLayers"] == len(pdf.Root.OCProperties.D.OFF), "hidden layers")
    subtypes = {}
    for page in pdf.pages:
        for a in page.obj.get("/Annots", []):
            subtypes[str(a.get("/Subtype", "/Unknown"))[1:]] = subtypes.get(str(a.get("/Subtype", "/Unknown"))[1:], 0) + 1
    check(inv["annotationsBySubtype"] == subtypes, f"annotations {inv['annotationsBySubtype']}")
    outside = sum(1 for p in pdf.pages if list(p.obj.get("/CropBox", p.obj.MediaBox)) != list(p.obj.MediaBox))
    check(inv["pagesWithContentOutsideCropBox"] == outside, "pages with content outside the crop box")
detach = subprocess.run(["pdfdetach", "-list", path], capture_output=True, text=True).stdout
check(inv["attachments"] == int(detach.split()[0]), f"attachments against pdfdetach: {detach.splitlines()[0]}")
eof = subprocess.run(["grep", "-c", "%%EOF", path], capture_output=True, text=True).stdout
check(inv["estimatedRevisions"] == int(eof) - 1, f"revisions against grep -c %%EOF ({eof.strip()})")
check(inv["invisibleTextRuns"] == 2, "two '3 Tr' operators")
check(inv["hasJavaScript"], "field script reported")
plain, _, _ = run_probe("rotate-0.pdf", "--no-render", "--no-words")
check(not plain["hasHiddenContent"] and plain["inventory"]["hasTextLayer"], "plain page hides nothing")

# Images.
report, code, _ = run_probe("three.tiff")
check(report["load"]["kind"] == "tiff-page" and report["load"]["pageCount"] == 3 and
      report["load"]["outputFormat"] == "tiff", "three-page TIFF")
check(report["units"][0]["raster"]["dpi"] == 200, "TIFF resolution")
report, code, _ = run_probe("comment.png")
check(report["load"]["kind"] == "image" and report["load"]["outputFormat"] == "png", "single PNG")
check(report["inventory"]["imageMetadataKinds"] == ["pngText", "trailingBytes"], f"PNG metadata {report['inventory']['imageMetadataKinds']}")
check(report["units"][0]["raster"]["dpi"] == 72, "PNG without resolution gets 72 dpi")

report, code, _ = run_probe("photo.heic")
check(code == 0 and report["load"]["kind"] == "image" and report["units"][0]["raster"]["width"] == 120 and
      report["units"][0]["raster"]["height"] == 80, f"HEIC photo {report.get('error')}")

# Damaged images: a clean refusal or a clean open, never a crash or a sanitizer report.
for stem in ("comment.png", "photo.jpg", "three.tiff", "photo.heic"):
    for prefix in ("cut-", "flipped-"):
        p = subprocess.run([probe, os.path.join(fixtures, prefix + stem)], capture_output=True, text=True)
        ok = p.returncode in (0, 2) and "ERROR: AddressSanitizer" not in p.stderr and "runtime error" not in p.stderr
        if p.returncode == 2:
            ok = ok and json.loads(p.stdout)["error"]["message"] == "That file could not be read as a document."
        check(ok, f"{prefix}{stem}: rc {p.returncode} {p.stdout[-200:]} {p.stderr[-300:]}")

# Refusals: exact message, bounded memory, nothing written.
refusals = [
    ("report.DOCX", [], "\u201Creport.DOCX\u201D is an office document. Calverin redacts pages, so print it to PDF and "
     "open the PDF here. To keep it editable instead, clean it in Calverin's Office Files window."),
    ("letter.Eml", [], "\u201Cletter.Eml\u201D is an email. Open it in your e-mail program, print it to PDF and open the "
     "PDF here. Printing leaves the attachments out: save each one and redact it too."),
    ("photo-named.pdf", [], "That file could not be read as a document."),
    ("locked.pdf", [], "This document is password-protected. Open it with its password first."),
    ("locked.pdf", ["--password", "wrong"], "This document is password-protected. Open it with its password first."),
    ("no-render.pdf", [], "This PDF does not permit rendering, so Calverin cannot read its pages."),
    ("five-pages.pdf", ["--page-limit", "4"],
     "This document has 5 pages; the limit is 4. Nothing was truncated \u2014 split it and redact the parts."),
    ("bomb.png", [], "This page is too large to read: 40000000000 pixels; the limit is 80000000."),
]
before = sorted(os.listdir(fixtures))
# The process's own floor (libraries mapped, sanitizer shadow): a file refused by its name alone.
_, _, floor = run_probe("report.DOCX")
print(f"probe floor: peak RSS {floor // 1024} MB")
for name, args, message in refusals:
    report, code, rss = run_probe(name, *args)
    got = report.get("error", {}).get("message")
    check(code == 2 and got == message, f"{name} {args}: {got!r}")
    check(rss - floor < 100 * 1024, f"{name} peak RSS {rss} kB, {rss - floor} kB above the floor, under 100 MB")
    print(f"refused {name} {' '.join(args)}: peak RSS {rss // 1024} MB ({(rss - floor) // 1024} MB above the floor)")
check(sorted(os.listdir(fixtures)) == before, "nothing written beside the inputs")
for name, args in [("five-pages.pdf", ["--page-limit", "5"]), ("locked.pdf", ["--password", "user-secret"]),
                   ("locked.pdf", ["--password", "owner-secret"]), ("copy-only.pdf", [])]:
    report, code, _ = run_probe(name, *args, "--no-render")
    check(code == 0, f"{name} {args} opens: {report.get('error')}")

print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
