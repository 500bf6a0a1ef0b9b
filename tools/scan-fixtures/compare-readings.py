#!/usr/bin/python3
"""One reading a page against two: the fixture corpora exported as the engine reads them now (the
corrected reading is the raw reading's own lines) and with --two-readings (a second recognition
with the dictionary and language model as the corrected reading), compared file by file.

Usage: compare-readings.py RUN-TOOL WORK-FOLDER [--all] [PDF ...]

RUN-TOOL is calverin-pipeline-run. The corpora are made in WORK-FOLDER: the letters of
tools/letter-fixtures, the scans of tools/scan-fixtures and, with --all, the orientation fixtures of
tools/rotation-fixtures and a six-page scan of tools/pipeline-fixtures; PDFs named on the command
line are added. Each file is exported searchable with --findings both ways, and one reading must
find at least what two found on every page: every finding (category and text) of two readings is
found by one, with no more lines left unread and no output failing that passed. Where both find
the same, the boxes, the read words and the written file are compared as well and any difference
is reported. Exit status 1 when one reading found less anywhere."""
import collections
import glob
import json
import os
import subprocess
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.dirname(HERE)
os.environ["OMP_THREAD_LIMIT"] = "1"


def corpus(work, everything):
    made = os.path.join(work, "corpus")
    os.makedirs(made, exist_ok=True)
    subprocess.run([sys.executable, os.path.join(TOOLS, "letter-fixtures", "make-letters.py"),
                    os.path.join(made, "letters")], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([sys.executable, os.path.join(HERE, "make-scans.py"), os.path.join(made, "scans"), "--count", "8"],
                   check=True, stdout=subprocess.DEVNULL)
    if everything:
        subprocess.run([sys.executable, os.path.join(TOOLS, "rotation-fixtures", "make-rotated.py"),
                        os.path.join(made, "rotated")], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([sys.executable, os.path.join(TOOLS, "pipeline-fixtures", "make-scan.py"),
                        os.path.join(made, "scan6.pdf"), os.path.join(made, "scan6.json"), "6"], check=True,
                       stdout=subprocess.DEVNULL)
    return sorted(glob.glob(os.path.join(made, "**", "*.pdf"), recursive=True))


def export(tool, pdf, out, two):
    os.makedirs(out, exist_ok=True)
    name = os.path.relpath(pdf, "/").replace(os.sep, "_")[:-4]
    written = os.path.join(out, name + ".out.pdf")
    if os.path.exists(written):
        os.remove(written)
    args = [tool, pdf, written, "--searchable", "--findings"] + (["--two-readings"] if two else [])
    run = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if run.returncode not in (0, 2):
        return None, None
    record = json.loads(run.stdout)
    data = open(written, "rb").read() if os.path.exists(written) else None
    return record, data


def norm(text):
    return " ".join(unicodedata.normalize("NFKC", text).lower().split())


def found(record):
    return collections.Counter((u["unit"], f["category"], norm(f["text"])) for u in record["findings"]
                               for f in u["detections"])


def placed(record):
    return sorted((u["unit"], f["category"], f["text"], tuple(round(v, 4) for v in f["bounds"]), f["detector"])
                  for u in record["findings"] for f in u["detections"])


def words(record):
    return [(u["unit"], r["text"], tuple(round(v, 4) for v in r["bounds"])) for u in record["findings"]
            for r in u["regions"]]


def unread(record):
    return sum(line["lines"] for o in record["outputs"] for line in o.get("unreadLines", []))


def passed(record):
    return [o["passed"] for o in record["outputs"]]


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) < 2:
        print(__doc__)
        return 64
    tool, work = args[0], args[1]
    files = corpus(work, "--all" in sys.argv) + [os.path.abspath(a) for a in args[2:]]
    less, other, same, total = [], [], 0, collections.Counter()
    for pdf in files:
        one, oneData = export(tool, pdf, os.path.join(work, "one"), False)
        two, twoData = export(tool, pdf, os.path.join(work, "two"), True)
        label = os.path.relpath(pdf, work) if pdf.startswith(work) else pdf
        if one is None or two is None:
            if (one is None) != (two is None):
                less.append(f"{label}: exported only {'with two readings' if one is None else 'with one'}")
            continue
        missing = found(two) - found(one)
        total["files"] += 1
        total["findings"] += sum(found(two).values())
        problems = []
        if missing:
            problems.append(f"{sum(missing.values())} findings only two readings made: {sorted(missing)[:5]}")
        if unread(one) > unread(two):
            problems.append(f"{unread(one)} lines left unread against {unread(two)}")
        if passed(one) != passed(two) and not all(passed(one)):
            problems.append(f"passed {passed(one)} against {passed(two)}")
        if problems:
            less.append(f"{label}: " + "; ".join(problems))
            continue
        differences = []
        if placed(one) != placed(two):
            differences.append("finding boxes")
        if words(one) != words(two):
            differences.append("read words")
        if oneData != twoData:
            differences.append("written file")
        if differences:
            other.append(f"{label}: differs in " + ", ".join(differences))
        else:
            same += 1
    for line in less:
        print("LESS " + line)
    for line in other:
        print("OTHER " + line)
    print(f"{total['files']} files, {total['findings']} findings with two readings: "
          f"{len(less)} where one reading found less, {len(other)} found the same otherwise placed, {same} identical")
    return 1 if less else 0


if __name__ == "__main__":
    sys.exit(main())
