#!/usr/bin/python3
"""Every PDF of the shared corpora through the unattended export, the way a watched folder runs it.

Usage: run-corpus.py RUN-TOOL WORK-FOLDER [--jobs N] [--timeout SECONDS] [--corpus FOLDER ...]

RUN-TOOL is a release build of calverin-pipeline-run. Each PDF is exported (with --findings) into
its own folder under WORK-FOLDER/out; the tool's JSON and its error text are kept beside it. Then:

  - refused: inputs the tool would not open (encrypted, damaged), with nothing written;
  - passed / failed: outputs by their own verdict, and which checks failed;
  - empty boxes: findings whose box has no width or no height;
  - final names: outputs that failed their checks but still lie under the requested name.

The summary goes to stdout and WORK-FOLDER/summary.json; WORK-FOLDER/files.tsv lists every file
with its outcome, so two runs (before and after a change) can be compared line by line."""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import time

CORPORA = ["/work/shared/corpora/pdf-qpdf", "/work/shared/corpora/pdf-tika"]


def inputs(folders):
    for folder in folders:
        for name in sorted(os.listdir(folder)):
            if name.lower().endswith(".pdf"):
                yield os.path.join(folder, name)


def export(tool, source, work, timeout):
    corpus = os.path.basename(os.path.dirname(source))
    stem = os.path.splitext(os.path.basename(source))[0]
    folder = os.path.join(work, "out", corpus, stem)
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, "redacted.pdf")
    started = time.monotonic()
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    try:
        result = subprocess.run(["nice", tool, source, target, "--findings"], capture_output=True, text=True,
                                timeout=timeout, env=env)
        code, out, err = result.returncode, result.stdout, result.stderr
    except subprocess.TimeoutExpired:
        code, out, err = None, "", "timed out"
    seconds = time.monotonic() - started
    with open(os.path.join(folder, "stderr.txt"), "w") as f:
        f.write(err)
    record = None
    if code in (0, 2):  # 2: ran, and an output did not pass
        try:
            record = json.loads(out)
        except json.JSONDecodeError:
            record = None
        with open(os.path.join(folder, "record.json"), "w") as f:
            f.write(out)
    return describe(source, folder, code, record, err, seconds)


def empty(box):
    return not (box[2] > 0 and box[3] > 0)


def describe(source, folder, code, record, err, seconds):
    row = {"file": os.path.relpath(source, "/work/shared/corpora"), "seconds": round(seconds, 1)}
    if code is None:
        row["outcome"] = "timeout"
        return row
    if code not in (0, 2) or record is None:
        row["outcome"] = "refused"
        row["reason"] = err.strip().splitlines()[-1][:160] if err.strip() else "exit %s" % code
        leftovers = [n for n in os.listdir(folder) if n not in ("stderr.txt", "record.json")]
        row["leftovers"] = leftovers
        return row
    outputs = record.get("outputs", [])
    row["outcome"] = "passed" if outputs and all(o["passed"] for o in outputs) else "failed"
    row["problems"] = [o.get("problem", "") for o in outputs if not o["passed"]]
    row["pages"] = sum(len(o["units"]) for o in outputs)
    row["failedPages"] = sum(1 for o in outputs for u in o["units"]
                             if u["beforeWrite"] != "passed" or u["afterWrite"] != "passed"
                             or u["textLayer"] not in ("passed", "none"))
    row["approved"] = sum(u["approved"] for o in outputs for u in o["units"])
    findings = [d for unit in record.get("findings", []) for d in unit["detections"]]
    row["findings"] = len(findings)
    row["emptyBoxes"] = [{"category": d["category"], "text": d["text"], "bounds": d["bounds"]}
                         for d in findings if empty(d["bounds"])]
    # A failed output must never lie under the name asked for.
    row["failedUnderFinalName"] = [o["file"] for o in outputs
                                   if not o["passed"] and os.path.exists(o["file"])]
    row["files"] = sorted(os.listdir(folder))
    return row


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("work")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--timeout", type=int, default=900)
    parser.add_argument("--corpus", action="append")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    sources = list(inputs(args.corpus or CORPORA))
    rows = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(export, args.tool, s, args.work, args.timeout) for s in sources]
        for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
            row = future.result()
            rows.append(row)
            print(f"[{done}/{len(sources)}] {row['file']}: {row['outcome']}", file=sys.stderr, flush=True)
    rows.sort(key=lambda r: r["file"])

    def count(outcome):
        return sum(1 for r in rows if r["outcome"] == outcome)

    summary = {
        "inputs": len(rows),
        "passed": count("passed"),
        "failed": count("failed"),
        "refused": count("refused"),
        "timeout": count("timeout"),
        "refusedWithLeftovers": [r["file"] for r in rows if r["outcome"] == "refused" and r["leftovers"]],
        "findings": sum(r.get("findings", 0) for r in rows),
        "emptyBoxes": sum(len(r.get("emptyBoxes", [])) for r in rows),
        "filesWithEmptyBoxes": [r["file"] for r in rows if r.get("emptyBoxes")],
        "failedUnderFinalName": [r["file"] for r in rows if r.get("failedUnderFinalName")],
        "failedFiles": {r["file"]: r["problems"] for r in rows if r["outcome"] == "failed"},
        "seconds": round(sum(r["seconds"] for r in rows)),
    }
    with open(os.path.join(args.work, "summary.json"), "w") as f:
        json.dump({"summary": summary, "files": rows}, f, indent=1)
    with open(os.path.join(args.work, "files.tsv"), "w") as f:
        for r in rows:
            f.write("\t".join([r["file"], r["outcome"], str(len(r.get("emptyBoxes", []))),
                               str(r.get("failedPages", "")), "; ".join(r.get("problems", []))[:200]]) + "\n")
    print(json.dumps({k: v for k, v in summary.items() if k != "failedFiles"}, indent=1))


if __name__ == "__main__":
    main()
