#!/usr/bin/python3
"""End-to-end check of the output pipeline with the real tools.

Usage: check-pipeline.py RUN-TOOL WORK-FOLDER [pages, default 4]

Makes a scanned letter (make-scan.py), exports it unattended and searchable with RUN-TOOL
(calverin-pipeline-run), then checks the output with qpdf, pdfimages, pdftotext, pdftoppm plus
tesseract and sha256sum; splits it into volumes under a size limit; and feeds the tool an
encrypted, a truncated and a page-less PDF, which must be refused with nothing written."""
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# One recognition thread per page in every tool, as in the product.
os.environ["OMP_THREAD_LIMIT"] = "1"
failures = []


def check(condition, text):
    print(("ok   " if condition else "FAIL ") + text)
    if not condition:
        failures.append(text)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def letters(text):
    return re.sub(r"[^0-9A-Za-z]", "", text).upper()


def export(tool, source, target, *extra):
    result = run([tool, source, target, *extra])
    # 2: the export ran and an output did not pass; its record still tells which.
    return result, (json.loads(result.stdout) if result.returncode in (0, 2) else None)


def main():
    tool, work = sys.argv[1], sys.argv[2]
    pages = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    scan, truth_path = os.path.join(work, "scan.pdf"), os.path.join(work, "truth.json")
    subprocess.run(["/usr/bin/python3", os.path.join(HERE, "make-scan.py"), scan, truth_path, str(pages)], check=True)
    truth = json.load(open(truth_path))

    out = os.path.join(work, "out", "redacted.pdf")
    os.makedirs(os.path.dirname(out))
    result, record = export(tool, scan, out, "--searchable")
    check(result.returncode == 0, "the export ran: " + result.stderr.strip()[-300:])
    if record is None:
        return
    entry = record["outputs"][0]
    print(json.dumps({k: entry[k] for k in ("bytes", "passed", "containerAllowlist")} | {"problem": entry.get("problem")}))
    check(entry["passed"], "the output passed its own checks")

    qpdf = run(["qpdf", "--check", out])
    check(qpdf.returncode == 0, "qpdf --check is clean")
    listing = run(["pdfimages", "-list", out]).stdout.splitlines()[2:]
    per_page = [int(line.split()[0]) for line in listing if line.strip()]
    check(sorted(per_page) == list(range(1, pages + 1)), f"pdfimages -list: one image on each of {pages} pages")
    digest = "sha256:" + hashlib.sha256(open(out, "rb").read()).hexdigest()
    sha = run(["sha256sum", out]).stdout.split()[0]
    check(digest == entry["outputSHA256"] == "sha256:" + sha, "sha256sum equals the record's outputSHA256")

    # What a recipient can read: the text layer, and the pixels read again at 300 dpi.
    layer = run(["pdftotext", out, "-"]).stdout
    run(["pdftoppm", "-r", "300", "-png", out, os.path.join(work, "page")])
    seen = ""
    for name in sorted(os.listdir(work)):
        if name.startswith("page") and name.endswith(".png"):
            seen += run(["tesseract", os.path.join(work, name), "-", "-l", "eng"]).stdout + "\n"
    for source, text in (("pdftotext", layer), ("tesseract", seen)):
        flat = letters(text)
        leaked_ibans = [v for v in truth["ibans"] if letters(v) in flat or letters(v)[4:] in flat]
        check(not leaked_ibans, f"{source} finds none of {len(truth['ibans'])} redacted IBANs {leaked_ibans}")
        # Names are redacted only where the engine finds them; those it misses are reported, not judged here.
        readable_names = [n for n in truth["names"] if letters(n) in flat]
        print(f"note {source} reads {len(readable_names)} of {len(truth['names'])} printed names (left visible unless detected)")
        found = [w for w in truth["words"] if w.lower() in text.lower()]
        check(len(found) >= len(truth["words"]) * 0.8, f"{source} still finds {len(found)} of {len(truth['words'])} unredacted words")

    # Volumes under a limit below the whole file: every file fits, every page is there once.
    size = entry["bytes"]
    limit = int(size / pages * 1.6)
    vol_dir = os.path.join(work, "volumes")
    os.makedirs(vol_dir)
    result, volumes = export(tool, scan, os.path.join(vol_dir, "redacted.pdf"), "--searchable", "--limit", str(limit))
    check(result.returncode == 0, "the volume export ran: " + result.stderr.strip()[-300:])
    if volumes:
        total = 0
        for v in volumes["outputs"]:
            check(os.path.getsize(v["file"]) <= limit, f"{os.path.basename(v['file'])}: {os.path.getsize(v['file'])} bytes <= {limit}")
            check(run(["qpdf", "--check", v["file"]]).returncode == 0, f"{os.path.basename(v['file'])} passes qpdf --check")
            total += int(run(["qpdf", "--show-npages", v["file"]]).stdout)
        check(total == pages and len(volumes["outputs"]) > 1, f"{len(volumes['outputs'])} volumes hold {total} of {pages} pages")

    # A page alone over the limit stops the export before anything is written.
    tiny_dir = os.path.join(work, "tiny")
    os.makedirs(tiny_dir)
    result, _ = export(tool, scan, os.path.join(tiny_dir, "redacted.pdf"), "--limit", "1000")
    check(result.returncode != 0 and "alone is" in result.stderr and not os.listdir(tiny_dir),
          "a page over the limit is refused and nothing is written: " + result.stderr.strip())

    # Bad input: refused with a clear message, nothing written.
    bad_dir = os.path.join(work, "bad")
    os.makedirs(bad_dir)
    locked = os.path.join(work, "locked.pdf")
    subprocess.run(["qpdf", "--encrypt", "user", "owner", "256", "--", scan, locked], check=True)
    truncated = os.path.join(work, "truncated.pdf")
    data = open(scan, "rb").read()
    open(truncated, "wb").write(data[: len(data) // 3])
    empty = os.path.join(work, "empty.pdf")
    subprocess.run(["qpdf", "--empty", empty], check=True)
    for source, expected in ((locked, "password-protected"), (truncated, "could not be read"),
                             (empty, "That file could not be read as a document.")):
        result, _ = export(tool, source, os.path.join(bad_dir, "out.pdf"))
        check(result.returncode != 0 and expected in result.stderr and not os.listdir(bad_dir),
              f"{os.path.basename(source)} refused: {result.stderr.strip()}")


if __name__ == "__main__":
    main()
    if failures:
        print(f"{len(failures)} checks failed")
    sys.exit(1 if failures else 0)
