#!/usr/bin/python3
"""End-to-end check of rotated text with the real tools.

Usage: check-rotated.py RUN-TOOL WORK-FOLDER [--only NAME ...] [--scans | --scan NAME ...] [--unbox-on NAME ...]

Makes the orientation fixtures (make-rotated.py), exports each unattended and searchable with
RUN-TOOL (calverin-pipeline-run), and checks every output:

  - it passed its own checks and lies under the requested name;
  - the name, IBAN, phone number and e-mail of the page were all found, each box no larger than
    the line it stands on and none empty;
  - pdftotext finds none of them in the output, and neither does tesseract reading the output's
    page turned each of the four ways;
  - the same export with one occurrence of a decided value deliberately left unboxed (--unbox)
    fails its check and leaves nothing under the requested name. It is the tool's second export
    (--second) of the same reading of the page, so the page is analysed once for both.

Every fixture is exported by one run of the tool (--then), which loads itself and the text model
once for all of them.

--scans adds the picture-only twins of the fixtures, whose text must be read from pixels; --scan
adds the twin of one fixture. --unbox-on limits the export with an unboxed value to the fixtures
named (by default every one)."""
import json
import math
import os
import re
import shutil
import subprocess
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
# One recognition thread per page in every tool, as in the product.
os.environ["OMP_THREAD_LIMIT"] = "1"
failures = []
# Fixtures whose text is set at a slant (degrees anticlockwise), read turned straight as well.
SLANTS = {"angled": (30,)}
caught, caught_elsewhere = [], []


def check(condition, text):
    print(("ok   " if condition else "FAIL ") + text, flush=True)
    if not condition:
        failures.append(text)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def key(text):
    return re.sub(r"[^0-9a-z]", "", text.lower())


def secrets(values):
    """Letter-and-digit keys that must not be readable anywhere in an output."""
    name = values["name"].split()
    keys = [key(part) for part in name if len(key(part)) >= 4]
    keys.append(key(values["iban"]))
    keys.append(key(values["iban"])[-8:])
    digits = re.sub(r"\D", "", values["phone"])
    keys.append(digits[-7:])
    keys.append(key(values["email"].split("@")[0]))
    return keys


def found(record, values):
    """Which of the page's values the export found (any finding whose text holds the value)."""
    texts = [key(d["text"]) for unit in record.get("findings", []) for d in unit["detections"]
             if d["category"] != "unread_text"]
    joined = " ".join(texts)
    surname = key(values["name"].split()[-1])
    return {
        "name": any(surname in t for t in texts),
        "iban": key(values["iban"]) in joined,
        "phone": re.sub(r"\D", "", values["phone"])[-7:] in re.sub(r"\D", "", joined),
        "email": key(values["email"]) in joined,
    }


def oversized_boxes(record, slants=()):
    """Findings whose box is empty, or longer or thicker than the text it holds can be on the
    fixture's pages: 12-point text is at most 8 points a character along the line and under a
    tenth of the page across it; measured against the page's shorter side (595 points), the
    strictest either way the text runs. An upright box over text set at a slant also spans the
    rise of its text."""
    rise = max((abs(math.sin(math.radians(a))) for a in slants), default=0)
    out = []
    for unit in record.get("findings", []):
        for d in unit["detections"]:
            if d["category"] == "unread_text":
                continue
            width, height = d["bounds"][2], d["bounds"][3]
            longest = (8 * len(d["text"]) + 20) / 595
            if not (width > 0 and height > 0) or min(width, height) > 0.1 + rise * longest or max(width, height) > longest:
                out.append((d["category"], d["text"], [round(v, 3) for v in d["bounds"]]))
    return out


def readable(output, work, stem, slants=()):
    """What pdftotext and tesseract (page turned 0, 90, 180, 270, and turned straight for each
    slant in degrees) read in an output, as keys."""
    texts = {"pdftotext": key(run(["pdftotext", output, "-"]).stdout)}
    prefix = os.path.join(work, stem + "-page")
    run(["pdftoppm", "-r", "200", "-gray", "-png", output, prefix])
    pages = sorted(p for p in os.listdir(work) if p.startswith(stem + "-page") and p.endswith(".png"))
    for angle in (0, 90, 180, 270) + tuple(-a for a in slants):
        read = ""
        for page in pages:
            source = os.path.join(work, page)
            turned = source
            if angle:
                # Turned in this interpreter, and kept uncompressed: only tesseract reads it, and the
                # pixels are those a PNG would hold.
                turned = os.path.join(work, f"{stem}-turned-{angle}.ppm")
                with Image.open(source) as picture:
                    picture.rotate(angle, expand=True, fillcolor=255).save(turned)
            read += run(["tesseract", turned, "-", "--psm", "3"]).stdout
        texts[f"tesseract {angle}"] = key(read)
    return texts


def export_all(tool, jobs):
    """Exports every (SOURCE, TARGET, UNBOXED) job with one run of the tool, so that the program,
    its libraries and the text model are loaded once; with UNBOXED (the value, its output and its
    needs-attention folder) the same analysis is exported a second time with the value's last box
    left open. Gives each job's record, or None and why when it did not run; a run that did not
    end well (a leak found, a crash) gives None for every job."""
    args, written = [], []
    for n, (source, target, unboxed) in enumerate(jobs):
        args += ([] if n == 0 else ["--then"]) + [source, target, "--searchable", "--findings"]
        written.append(target)
        if unboxed:
            value, spared, attention = unboxed
            args += ["--second", spared, "--unbox", value, "--needs-attention", attention]
            written += [spared, os.path.join(attention, os.path.basename(spared))]
    result = run([tool, *args])
    for _ in range(2):
        if result.returncode in (0, 2) or "LeakSanitizer has encountered a fatal error" not in result.stderr:
            break
        # The leak checker's own tracer could not stop the tool's threads at exit (now and then):
        # no finding, and the exports themselves ran. They run again from scratch, as the outputs
        # written are never replaced.
        for path in written:
            if os.path.exists(path):
                os.remove(path)
        result = run([tool, *args])
    # 2: the exports ran and an output did not pass (the unboxed ones are meant not to).
    if result.returncode not in (0, 2):
        return [(None, result.stderr.strip()[-200:])] * len(jobs)
    parsed = json.loads(result.stdout)
    records = parsed["runs"] if len(jobs) > 1 else [parsed]
    return [(r, "") for r in records]


def main():
    def values_of(option):
        return [sys.argv[i + 1] for i, a in enumerate(sys.argv) if a == option and i + 1 < len(sys.argv)]

    options = {"--only", "--scan", "--unbox-on"}
    args = [a for i, a in enumerate(sys.argv[1:], 1) if not a.startswith("--") and sys.argv[i - 1] not in options]
    tool, work = args[0], args[1]
    only = values_of("--only")
    unbox_on = values_of("--unbox-on")
    shutil.rmtree(work, ignore_errors=True)
    fixtures = os.path.join(work, "fixtures")
    subprocess.run(["/usr/bin/python3", os.path.join(HERE, "make-rotated.py"), fixtures], check=True)
    truth = json.load(open(os.path.join(fixtures, "truth.json")))
    names = [n for n in truth if not only or n in only]
    scans = names if "--scans" in sys.argv else [n for n in values_of("--scan") if n in names]
    inputs = [(n, n) for n in names] + [("scan-" + n, n) for n in scans]
    jobs = []
    for stem, name in inputs:
        folder = os.path.join(work, stem)
        os.makedirs(folder)
        # The same page with the second occurrence of the name left unboxed is exported from the
        # same reading of the page, right after it.
        unboxing = not unbox_on or name in unbox_on
        spared = os.path.join(folder, "unboxed.pdf")
        attention = os.path.join(folder, "needs-attention")
        if unboxing:
            os.makedirs(attention)
        jobs.append((os.path.join(fixtures, stem + ".pdf"), os.path.join(folder, "redacted.pdf"),
                     (truth[name]["name"], spared, attention) if unboxing else None))
    exported = export_all(tool, jobs)
    for (stem, name), (_, target, unboxed), (record, why) in zip(inputs, jobs, exported):
        values = truth[name]
        folder = os.path.dirname(target)
        unboxing = unboxed is not None
        spared = os.path.join(folder, "unboxed.pdf")
        attention = os.path.join(folder, "needs-attention")
        check(record is not None, f"{stem}: the export ran " + why)
        if record is None:
            continue
        entry = record["outputs"][0]
        check(entry["passed"], f"{stem}: the output passed its checks ({entry.get('problem')})")
        check(os.path.exists(target), f"{stem}: the output lies under its name")
        for what, ok in found(record, values).items():
            check(ok, f"{stem}: the {what} was found")
        slants = SLANTS.get(name, ())
        oversized = oversized_boxes(record, slants)
        check(not oversized, f"{stem}: every box is the size of its text" + (f" (not {oversized})" if oversized else ""))
        if os.path.exists(target):
            texts = readable(target, folder, "out", slants)
            for reader, text in texts.items():
                left = [s for s in secrets(values) if s and s in text]
                check(not left, f"{stem}: {reader} reads none of the values" + (f" (read {left})" if left else ""))

        # The same page with the second occurrence of the name left unboxed: the check must fail,
        # unless another box (a picture search's, a neighbour's) still hides it.
        if not unboxing:
            continue
        second = record.get("second")
        check(second is not None, f"{stem}: the export with an unboxed name ran")
        if second is None:
            continue
        entry = second["outputs"][0]
        if entry["passed"]:
            texts = readable(spared, folder, "unboxed", slants)
            left = sorted({s for text in texts.values() for s in secrets(values) if s and s in text})
            check(not left, f"{stem}: the unboxed name passed, so nothing may read it" + (f" (read {left})" if left else ""))
            caught_elsewhere.append(stem)
        else:
            caught.append(stem)
            check(not os.path.exists(spared), f"{stem}: the failed output is not under the requested name")
            check(os.path.exists(os.path.join(attention, "unboxed.pdf")),
                  f"{stem}: the failed output went to the needs-attention folder")
    print(f"an unboxed name failed the check on {len(caught)} of {len(caught) + len(caught_elsewhere)} pages"
          + (f"; still hidden by another box on {', '.join(caught_elsewhere)}" if caught_elsewhere else ""))
    check(len(caught) > 0, "an unboxed name fails the check")
    print(f"{len(failures)} failures")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
