#!/usr/bin/python3
"""Prints file<TAB>pages for every corpus PDF as `qpdf --show-npages` counts them (- when qpdf fails)."""
import subprocess
import sys
from pathlib import Path


def password(name):
    for marker in ("O=", "U="):
        at = name.find(marker)
        if at >= 0:
            end = name.find(",", at)
            return name[at + 2:end if end >= 0 else len(name) - 4]
    return None


for path in sorted(Path(sys.argv[1]).glob("*.pdf")):
    args = ["qpdf", "--show-npages"]
    pw = password(path.name)
    if pw is not None:
        args.append("--password=" + pw)
    try:
        out = subprocess.run(args + [str(path)], capture_output=True, timeout=20)
        pages = out.stdout.decode("ascii", "replace").strip()
        pages = pages if out.returncode in (0, 3) and pages.isdigit() else "-"
    except subprocess.TimeoutExpired:
        pages = "-"
    print(f"{path.name}\t{pages}")
