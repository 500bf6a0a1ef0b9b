#!/usr/bin/env python3
"""Runs a command and samples the memory of its whole process tree.

A peer that starts one worker process per job holds its memory across many processes, so the
peak of its largest process says little: this sums the proportional set size (shared pages split
among the processes that map them) and the resident size over the command and every descendant,
every 50 ms, and writes the peaks.

Usage: tree-memory.py OUT -- COMMAND [ARGS...]
OUT gets one line: "<peak summed PSS KiB> <peak summed RSS KiB> <most processes at once>".
The command's exit status is passed on.
"""
import os
import subprocess
import sys
import time


def children_of():
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as stat:
                fields = stat.read().rsplit(b")", 1)[1].split()
            parents.setdefault(int(fields[1]), []).append(int(entry))
        except (OSError, IndexError, ValueError):
            pass
    return parents


def tree(root):
    parents = children_of()
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(parents.get(pid, []))
    return found


def memory(pid):
    pss = rss = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
                elif line.startswith("Rss:"):
                    rss = int(line.split()[1])
    except OSError:
        pass
    return pss, rss


def main():
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        sys.exit(__doc__)
    out = sys.argv[1]
    process = subprocess.Popen(sys.argv[3:])
    peak_pss = peak_rss = most = 0
    while process.poll() is None:
        pids = tree(process.pid)
        pss = rss = 0
        for pid in pids:
            p, r = memory(pid)
            pss += p
            rss += r
        peak_pss, peak_rss, most = max(peak_pss, pss), max(peak_rss, rss), max(most, len(pids))
        time.sleep(0.05)
    with open(out, "w") as sink:
        sink.write(f"{peak_pss} {peak_rss} {most}\n")
    sys.exit(process.returncode)


if __name__ == "__main__":
    main()
