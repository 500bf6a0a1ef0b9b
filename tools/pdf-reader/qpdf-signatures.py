#!/usr/bin/env python3
"""Prints qpdf's object signatures of one file, one line per object (diagnosis aid)."""
import importlib.util
import json
import os
import re
import subprocess
import sys

found = importlib.util.spec_from_file_location("qe", os.path.join(os.path.dirname(__file__), "qpdf-expectations.py"))
qe = importlib.util.module_from_spec(found)
found.loader.exec_module(qe)

path = sys.argv[1]
password = qe.password_for(os.path.basename(path))
extra = [f"--password={password}"] if password else []
out = subprocess.run(["qpdf", *extra, "--json=2", "--json-key=qpdf", path], capture_output=True)
objects = json.loads(out.stdout.decode("utf-8", "replace"))["qpdf"][1]
rows = []
for key, entry in objects.items():
    m = re.match(r"^obj:(\d+) (\d+) R$", key)
    if m:
        rows.append((int(m.group(1)), int(m.group(2)), qe.node_sig(entry)))
newest = {}
for num, gen, s in rows:
    if num not in newest or gen > newest[num][0]:
        newest[num] = (gen, s)
for num, (gen, s) in sorted(newest.items()):
    if s != "null":
        print(f"{num} {gen}={s}")
