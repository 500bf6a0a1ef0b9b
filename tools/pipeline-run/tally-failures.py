#!/usr/bin/python3
"""Counts what the checks after writing failed on, from the JSON of calverin-pipeline-run.

Usage: tally-failures.py RUN.json [...]

For each exported file: its pages, the pages that failed a check, and the failure entries by
kind: "read outside every box" (a value read where no box stands, named by where it was read)
or "region still reads" (a box whose value can still be read), each by category. With several
files, the totals as well."""
import collections
import json
import sys


def records(doc):
    for run in doc.get("runs", [doc]):
        if "error" in run:
            yield run.get("input", "?"), None, run["error"]
            continue
        for output in run.get("outputs", []):
            yield output.get("file", "?"), output, None


def main(paths):
    totals = collections.Counter()
    pages = failing = 0
    for path in paths:
        with open(path) as f:
            doc = json.load(f)
        for name, output, error in records(doc):
            if error is not None:
                print(f"{name}: not exported: {error}")
                continue
            counts = collections.Counter()
            failed_pages = 0
            for unit in output.get("units", []):
                failures = unit.get("failed", [])
                if failures:
                    failed_pages += 1
                for f in failures:
                    kind = "read outside every box" if not f.get("region") else "region still reads"
                    counts[(f.get("check", "?"), kind, f.get("category", "?"))] += 1
            units = len(output.get("units", []))
            pages += units
            failing += failed_pages
            totals.update(counts)
            print(f"{name}: passed={output.get('passed')} pages={units} failing={failed_pages} "
                  f"entries={sum(counts.values())}")
            for (check, kind, category), n in sorted(counts.items(), key=lambda kv: (-kv[1], kv[0])):
                print(f"    {n:4d}  {check:11s} {kind:24s} {category}")
    if paths:
        print(f"total: pages={pages} failing={failing} entries={sum(totals.values())}")
        by_category = collections.Counter()
        for (check, kind, category), n in totals.items():
            by_category[(kind, category)] += n
        for (kind, category), n in sorted(by_category.items(), key=lambda kv: -kv[1]):
            print(f"    {n:4d}  {kind:24s} {category}")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1:])
