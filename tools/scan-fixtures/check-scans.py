#!/usr/bin/python3
"""End-to-end check of scanned pages that recognition reads poorly, with the real tools.

Usage: check-scans.py RUN-TOOL WORK-FOLDER [--seed N] [--count N] [--kind KIND ...] [--keep]

Makes picture-only scans (make-scans.py with the seed and count given), exports each one
unattended with RUN-TOOL (calverin-pipeline-run, one run for all of them) and checks each output:

  - an output that passed lies under its requested name, and none of its page's values (the
    name, IBAN, phone number and e-mail) can be read in it: pdftotext finds none, and neither
    does tesseract reading its page turned each of the four ways and turned straight for each
    slant the page's text is set at;
  - an output that did not pass lies nowhere under its requested name (it went to the
    needs-attention folder).

Prints one line per page and a table per kind: pages, passed, sent to needs-attention, values
found by the export, and leaks (a passed output with a readable value), which must be none. The
exit status is 1 when any check failed."""
import json
import os
import re
import shutil
import subprocess
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
os.environ["OMP_THREAD_LIMIT"] = "1"
failures = []


def check(condition, text):
    print(("ok   " if condition else "FAIL ") + text, flush=True)
    if not condition:
        failures.append(text)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def key(text):
    return re.sub(r"[^0-9a-z]", "", text.lower())


def secrets(values):
    """Letter-and-digit keys that must not be readable anywhere in a passed output."""
    out = {}
    family = values["name"].split()[-1]
    out["name"] = [key(family)]
    out["iban"] = [key(values["iban"]), key(values["iban"])[-8:]]
    out["phone"] = [re.sub(r"\D", "", values["phone"])[-7:]]
    out["email"] = [key(values["email"].split("@")[0])]
    return out


def found(record, values):
    texts = [key(d["text"]) for unit in record.get("findings", []) for d in unit["detections"]
             if d["category"] != "unread_text"]
    joined = " ".join(texts)
    return {
        "name": key(values["name"].split()[-1]) in joined,
        "iban": key(values["iban"]) in joined,
        "phone": re.sub(r"\D", "", values["phone"])[-7:] in re.sub(r"\D", "", joined),
        "email": key(values["email"]) in joined,
    }


def readable(output, work, stem, slants):
    texts = {"pdftotext": key(run(["pdftotext", output, "-"]).stdout)}
    prefix = os.path.join(work, stem + "-page")
    run(["pdftoppm", "-r", "200", "-gray", "-png", output, prefix])
    pages = sorted(p for p in os.listdir(work) if p.startswith(stem + "-page") and p.endswith(".png"))
    for angle in (0, 90, 180, 270) + tuple(-a for a in slants) + tuple(180 - a for a in slants):
        read = ""
        for page in pages:
            source = os.path.join(work, page)
            turned = source
            if angle:
                turned = os.path.join(work, f"{stem}-turned.ppm")
                with Image.open(source) as picture:
                    picture.rotate(angle, expand=True, fillcolor=255).save(turned)
            read += run(["tesseract", turned, "-", "--psm", "3"]).stdout
        texts[f"tesseract {angle:g}"] = key(read)
    return texts


def main():
    args = sys.argv[1:]

    def option(name, default):
        return args[args.index(name) + 1] if name in args else default

    kinds = [args[i + 1] for i, a in enumerate(args) if a == "--kind" and i + 1 < len(args)]
    positional = [a for i, a in enumerate(args) if not a.startswith("--") and (i == 0 or not args[i - 1].startswith("--")
                                                                               or args[i - 1] == "--keep")]
    tool, work = positional[0], positional[1]
    shutil.rmtree(work, ignore_errors=True)
    fixtures = os.path.join(work, "fixtures")
    subprocess.run(["/usr/bin/python3", os.path.join(HERE, "make-scans.py"), fixtures, "--seed", option("--seed", "1"),
                    "--count", option("--count", "8")], check=True)
    truth = json.load(open(os.path.join(fixtures, "truth.json")))
    names = [n for n in truth if not kinds or truth[n]["kind"] in kinds]
    jobs = []
    for name in names:
        folder = os.path.join(work, name)
        os.makedirs(os.path.join(folder, "needs-attention"))
        jobs.append((name, os.path.join(fixtures, name + ".pdf"), os.path.join(folder, "redacted.pdf"),
                     os.path.join(folder, "needs-attention")))
    tool_args = []
    for n, (_, source, target, attention) in enumerate(jobs):
        tool_args += ([] if n == 0 else ["--then"]) + [source, target, "--findings", "--needs-attention", attention]
    result = run([tool, *tool_args])
    # 0: every output passed; 2: the exports ran and some did not pass; 1: a file could not be
    # exported (its record says so).
    if result.returncode not in (0, 1, 2) or not result.stdout.strip():
        print(result.stderr[-2000:])
        check(False, "the tool ran")
        sys.exit(1)
    parsed = json.loads(result.stdout)
    records = parsed["runs"] if len(jobs) > 1 else [parsed]

    table = {}
    # Per kind and reader: values of passed outputs that reader reads (must be none), and the
    # outputs it was tried on.
    readers = {}
    for (name, _, target, attention), record in zip(jobs, records):
        values = truth[name]
        kind = values["kind"]
        row = table.setdefault(kind, {"pages": 0, "passed": 0, "attention": 0, "found": 0, "values": 0, "leaks": 0,
                                      "errors": 0})
        row["pages"] += 1
        if "error" in record:
            row["errors"] += 1
            check(False, f"{name}: the export ran ({record['error']})")
            continue
        entry = record["outputs"][0]
        hits = found(record, values)
        row["found"] += sum(hits.values())
        row["values"] += len(hits)
        final = os.path.exists(target)
        parked = os.path.exists(os.path.join(attention, os.path.basename(target)))
        if entry["passed"]:
            row["passed"] += 1
            check(final, f"{name}: passed and lies under its name")
            texts = readable(target, os.path.dirname(target), "out", [abs(a) for a in values["angles"]] +
                             [-abs(a) for a in values["angles"]])
            leaked = []
            for reader, text in texts.items():
                # The slants' readings are one column: each page has its own slant.
                column = reader if not reader.startswith("tesseract") or reader.split()[1] in ("0", "90", "180", "270") \
                    else "tesseract along the slant"
                cell = readers.setdefault(kind, {}).setdefault(column, [0, 0])
                cell[1] += 1
                read = [what for what, keys in secrets(values).items() if any(k and k in text for k in keys)]
                cell[0] += len(read)
                leaked += [f"{what} by {reader}" for what in read]
            if leaked:
                row["leaks"] += 1
            check(not leaked, f"{name}: no value readable in the passed output {leaked}")
        else:
            row["attention"] += 1
            check(not final, f"{name}: not passed ({entry.get('problem')}) and not under its name")
            check(parked, f"{name}: the output went to needs-attention")
        print(f"     {name}: found " + ", ".join(k for k, v in hits.items() if v) +
              (f"; missed " + ", ".join(k for k, v in hits.items() if not v) if not all(hits.values()) else ""))
    print()
    print("| kind | pages | passed | needs-attention | values found by the export | leaks in passed outputs |")
    print("| --- | --- | --- | --- | --- | --- |")
    total = {"pages": 0, "passed": 0, "attention": 0, "found": 0, "values": 0, "leaks": 0}
    for kind, row in table.items():
        print(f"| {kind} | {row['pages']} | {row['passed']} | {row['attention']} | {row['found']}/{row['values']} | "
              f"{row['leaks']} |")
        for k in total:
            total[k] += row[k]
    print(f"| all | {total['pages']} | {total['passed']} | {total['attention']} | {total['found']}/{total['values']} | "
          f"{total['leaks']} |")
    columns = ["pdftotext", "tesseract 0", "tesseract 90", "tesseract 180", "tesseract 270", "tesseract along the slant"]
    print()
    print("Values readable in passed outputs, by reader (values read / passed outputs read):")
    print("| kind | " + " | ".join(columns) + " |")
    print("| --- |" + " --- |" * len(columns))
    for kind in table:
        cells = readers.get(kind, {})
        print(f"| {kind} | " + " | ".join(f"{cells[c][0]}/{cells[c][1]}" if c in cells else "-" for c in columns) + " |")
    if "--keep" not in args:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{len(failures)} failed" if failures else "all checks passed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
