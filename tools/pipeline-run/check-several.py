#!/usr/bin/python3
"""calverin-pipeline-run with --then: every file is tried in the order given, whatever became of
the ones before it. A file that cannot be read stands in the list as {"error": TEXT}, nothing is
written for it, and the exit status says that one could not be exported. One unreadable file alone
is refused as before: status 1, the reason on stderr, nothing on stdout.

A run without the text model, which alone finds names, says so: the JSON names no model and why,
every output counts its pages read without it, and a warning stands on stderr. With the model the
JSON names it and no page is counted.

Usage: check-several.py RUN-TOOL WORK-FOLDER"""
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


# A missing input is refused with the arguments, before any work (check-arguments.py); files that
# exist but cannot be read are tried in their place.
garbage = os.path.join(work, "garbage.pdf")
with open(garbage, "w") as f:
    f.write("not a PDF at all\n")
truncated = os.path.join(work, "truncated.pdf")
with open(truncated, "w") as f:
    f.write("%PDF-1.7\n1 0 obj\n<<\n")
outputs = [os.path.join(work, "out-%d.pdf" % n) for n in range(3)]

result = subprocess.run([tool, garbage, outputs[0], "--then", truncated, outputs[1], "--searchable",
                         "--then", garbage, outputs[2]], capture_output=True, text=True)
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


def white_png(path, width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    rows = b"".join(b"\x00" + b"\xff" * width for _ in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


# The tree's resources, less the text model.
resources = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources")
without = os.path.join(work, "resources-without-model")
os.makedirs(without)
for name in os.listdir(resources):
    if name != "TextModel":
        os.symlink(os.path.join(os.path.abspath(resources), name), os.path.join(without, name))
page = os.path.join(work, "blank.png")
white_png(page, 300, 200)
for label, folder, model in (("without the model", without, False), ("with the model", resources, True)):
    output = os.path.join(work, "blank-%s.png" % ("model" if model else "none"))
    env = dict(os.environ, CALVERIN_RESOURCES=folder)
    result = subprocess.run([tool, page, output], capture_output=True, text=True, env=env)
    try:
        record = json.loads(result.stdout)
    except ValueError:
        record = None
    check(result.returncode == 0 and isinstance(record, dict),
          "%s: the export runs (%d: %s)" % (label, result.returncode, result.stderr[-300:]))
    if not isinstance(record, dict):
        continue
    outputs_of = record.get("outputs") or [{}]
    if model:
        check(isinstance(record.get("textModel"), dict) and record["textModel"].get("id"),
              "%s: the JSON names the model" % label)
        check(all(o.get("unitsWithoutTextModel") == 0 for o in outputs_of), "%s: no page is counted" % label)
    else:
        check("textModel" in record and record["textModel"] is None and record.get("textModelMissing"),
              "%s: the JSON names no model and says why" % label)
        check(all(o.get("unitsWithoutTextModel") == 1 for o in outputs_of),
              "%s: the page read without it is counted (%s)" % (label, [o.get("unitsWithoutTextModel") for o in outputs_of]))
        check("text model" in result.stderr, "%s: a warning on stderr" % label)

print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
