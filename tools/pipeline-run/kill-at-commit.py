#!/usr/bin/python3
"""Kills calverin-pipeline-run at each step of naming a set of volumes and shows that no reader
ever finds an incomplete set once the next run has started, and that no pending file is left.

A document of five pages, each too large to share a volume, is exported with --limit into five
volumes. strace delivers SIGKILL at the K-th call of one system call of the run: each link that
names a volume, each flush between the steps, the removal of the set's journal. After each kill the
folder holds either the whole set or nothing of it plus at most the hidden journal; a following
start of the tool into the folder (one that is refused at once) removes what the killed run left,
and then the folder holds the whole set or nothing, and no hidden file. At the end a full run into
the same folder writes the set.

Usage: kill-at-commit.py RUN-TOOL WORK-FOLDER [--kills N] (the first N kill points)"""
import json
import os
import shutil
import subprocess
import sys

tool, work = sys.argv[1], sys.argv[2]
wanted = int(sys.argv[sys.argv.index("--kills") + 1]) if "--kills" in sys.argv else 24
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
failures = []


def check(condition, text):
    print(("ok   " if condition else "FAIL ") + text, flush=True)
    if not condition:
        failures.append(text)


# Five noisy pages: each compresses to a few hundred kilobytes, so each is a volume of its own.
pages = []
for n in range(5):
    p = os.path.join(work, "page-%d.png" % n)
    subprocess.run(["convert", "-size", "1240x1754", "xc:gray90", "+noise", "Uniform", "-colorspace", "Gray",
                    "-fill", "black", "-pointsize", "40", "-annotate", "+120+200", "Page %d of the report" % (n + 1),
                    "-alpha", "off", "-depth", "8", "-units", "PixelsPerInch", "-density", "150", p], check=True)
    pages.append(p)
document = os.path.join(work, "report.pdf")
subprocess.run(["img2pdf", "-o", document, *pages], check=True)
limit = "2000000"  # each page takes about 1.6 MB: one page a volume
names = ["report part %d of 5.pdf" % (n + 1) for n in range(5)]


def visible(folder):
    return sorted(n for n in os.listdir(folder) if not n.startswith("."))


def hidden(folder):
    return sorted(n for n in os.listdir(folder) if n.startswith("."))


# Where to kill: before each of the five links, at each flush of the commit, at the journal's end.
points = [("linkat", k) for k in range(1, 6)] + [("unlinkat", 1)] + [("fsync", k) for k in range(1, 19)]
points = points[:wanted]
whole = 0
for call, when in points:
    folder = os.path.join(work, "out-%s-%d" % (call, when))
    os.makedirs(folder)
    output = os.path.join(folder, "report.pdf")
    # LeakSanitizer cannot run under ptrace; a sanitised build is traced without it.
    env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
    killed = subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                             "inject=%s:signal=KILL:when=%d" % (call, when), tool, document, output, "--limit",
                             limit], capture_output=True, text=True, env=env)
    label = "killed at %s #%d" % (call, when)
    after_kill = visible(folder)
    check(killed.returncode == -9, "%s: the run was killed (status %d)" % (label, killed.returncode))
    # The first volume is named last: a reader who finds it finds the whole set.
    check("report part 1 of 5.pdf" not in after_kill or after_kill == names,
          "%s: part 1 stands only with the whole set (%s)" % (label, after_kill))
    # The next start of the tool into this folder; refused at once (its input is missing), after its sweep.
    again = subprocess.run([tool, os.path.join(work, "missing.pdf"), os.path.join(folder, "again.pdf")],
                           capture_output=True, text=True)
    after_start = visible(folder)
    check(again.returncode == 64, "%s: the next start ran (status %d)" % (label, again.returncode))
    check(after_start in ([], names), "%s: after the next start the set is whole or gone (%s)" % (label, after_start))
    check(hidden(folder) == [], "%s: no pending file is left (%s)" % (label, hidden(folder)))
    whole += after_start == names
print("%d kills: %d left the whole set, %d nothing" % (len(points), whole, len(points) - whole))

# A full run into a folder where a killed run left an incomplete set.
folder = os.path.join(work, "out-linkat-3")
if os.path.isdir(folder):
    done = subprocess.run([tool, document, os.path.join(folder, "report.pdf"), "--limit", limit],
                          capture_output=True, text=True)
    try:
        outputs = json.loads(done.stdout)["outputs"]
    except (ValueError, KeyError, TypeError):
        outputs = []
    check(done.returncode == 0 and len(outputs) == 5, "a full run after the kill writes five volumes (%d, %s)" %
          (done.returncode, done.stderr.strip()[-300:]))
    check(visible(folder) == names and hidden(folder) == [], "the folder then holds the set alone (%s)" %
          os.listdir(folder))

print("%d failed" % len(failures) if failures else "all passed")
sys.exit(1 if failures else 0)
