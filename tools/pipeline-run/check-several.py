#!/usr/bin/python3
"""calverin-pipeline-run with --then: every file is tried in the order given, whatever became of
the ones before it. A file that cannot be read stands in the list as {"error": TEXT}, nothing is
written for it, and the exit status says that one could not be exported. One unreadable file alone
is refused as before: status 1, the reason on stderr, nothing on stdout.

Usage: check-several.py RUN-TOOL WORK-FOLDER"""
import json
import os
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


missing = os.path.join(work, "missing.pdf")
garbage = os.path.join(work, "garbage.pdf")
with open(garbage, "w") as f:
    f.write("not a PDF at all\n")
outputs = [os.path.join(work, "out-%d.pdf" % n) for n in range(3)]

result = subprocess.run([tool, missing, outputs[0], "--then", garbage, outputs[1], "--searchable",
                         "--then", missing, outputs[2]], capture_output=True, text=True)
check(result.returncode == 1, "a file that could not be exported makes the status 1 (%d)" % result.returncode)
try:
    runs = json.loads(result.stdout)["runs"]
except (ValueError, KeyError, TypeError):
    runs = None
ok = isinstance(runs, list) and len(runs) == 3
check(ok, "one record per file, in the order given" + ("" if ok else ": " + result.stdout[-300:]))
if isinstance(runs, list) and len(runs) == 3:
    check(all(isinstance(r.get("error"), str) and r["error"] for r in runs), "each unreadable file says why")
    check(runs[0]["error"] == runs[2]["error"], "the same file gives the same reason wherever it stands")
check(not any(os.path.exists(o) for o in outputs), "nothing is written for a file that could not be read")

single = subprocess.run([tool, garbage, outputs[0]], capture_output=True, text=True)
check(single.returncode == 1 and single.stderr.strip() and not single.stdout.strip(),
      "one unreadable file alone: status 1, the reason on stderr, nothing on stdout")
print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
