#!/usr/bin/python3
"""Compares two models' findings on the held-out real text, finding by finding.

    /usr/bin/python3 tools/textmodel/compare_real.py BASE.txt CAND.txt --gold tools/textmodel/judged-heldout.tsv \
        --gold tools/textmodel/judged-differences.tsv [--prose] [--unjudged OUT.tsv]

BASE.txt and CAND.txt are what `detect-eval real OUT/heldout --show` prints with each model. Findings
the two share cancel out; only the findings that one model has and the other has not decide which
one raises fewer false alarms, so those are the ones to judge:
  - per kind of text, the findings only one side has, as right / wrong / unjudged, and the change
    in wrong findings (exact once nothing is left unjudged);
  - the findings judged right that one side has and the other misses: no finding of a model
    category sharing a word with it on the same page (a name read with a neighbouring word, or
    read as a place, is still found);
  - with --unjudged, the differing findings nobody has judged, as judgement lines ending in "?";
  - per kind of text whether the candidate holds the bar for replacing the base: at least as many
    judged-right findings gained as lost, fewer judged-wrong ones, and nothing left unjudged.
Estimates that count unjudged findings at the judged share (detect-eval, the model card) lean
towards whichever side had its differing findings judged, so compare models with this instead, and
keep judgements of differing findings (judged-differences.tsv) apart from the random samples.
"""
import argparse
import collections
import re
import sys

MODEL = ("personal_name", "location_name", "organisation_name", "postal_address")


def read_gold(paths):
    gold = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for line in f:
                if line.startswith("#") or not line.strip():
                    continue
                fields = line.rstrip("\n").split("\t")
                if len(fields) >= 4:
                    gold[(fields[0], fields[1], fields[2])] = fields[3] == "yes"
    return gold


def read_listing(path):
    """[(kind, category, text, page)] of the model categories' findings."""
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) == 5 and fields[3] == "?" and fields[1] in MODEL:
                out.append((fields[0], fields[1], fields[2], fields[4]))
    return out


def words(text):
    return set(re.findall(r"\w+", text.replace("\\n", " ")))


def missed(gold, have, other, prose_only):
    """Judged-right findings of `have` with no overlapping finding of `other` on the same page."""
    pages = collections.defaultdict(list)
    for kind, _, text, page in other:
        pages[(kind, page)].append(words(text))
    out = []
    for kind, category, text, page in have:
        if prose_only and not kind.startswith("prose") or not gold.get((kind, category, text)):
            continue
        candidates = pages[(kind, page)]
        mine = words(text)
        hit = next((i for i, w in enumerate(candidates) if w & mine), None)
        if hit is None:
            out.append((kind, category, text, page))
        else:
            candidates.pop(hit)
    return sorted(out)


def bar_of(added, removed):
    """Whether a candidate may replace the base on one kind of text, from the (right, wrong, unjudged)
    counts of the findings only it has and only the base has: no fewer right findings, fewer wrong ones,
    and an open question while any differing finding is unjudged."""
    if added[2] or removed[2]:
        return "open (unjudged)"
    if added[0] < removed[0]:
        return "fails (right lost)"
    if added[1] >= removed[1]:
        return "fails (wrong not fewer)"
    return "holds"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("base")
    ap.add_argument("cand")
    ap.add_argument("--gold", action="append", required=True, help="a judgement file (may be given more than once)")
    ap.add_argument("--prose", action="store_true", help="list lost and gained findings of prose only")
    ap.add_argument("--unjudged", help="write the differing findings nobody judged here")
    args = ap.parse_args()
    gold = read_gold(args.gold)
    base, cand = read_listing(args.base), read_listing(args.cand)
    if not base or not cand:
        sys.exit("no findings read: give the output of detect-eval real --show")
    b = collections.Counter(f[:3] for f in base)
    c = collections.Counter(f[:3] for f in cand)
    rows = collections.defaultdict(collections.Counter)
    unjudged = set()
    for key in set(b) | set(c):
        d = c[key] - b[key]
        if not d:
            continue
        verdict = gold.get(key)
        rows[key[0]][("added" if d > 0 else "removed", {True: "right", False: "wrong", None: "unjudged"}[verdict])] \
            += abs(d)
        if verdict is None:
            unjudged.add(key)
    totals = collections.Counter(f[0] for f in base), collections.Counter(f[0] for f in cand)
    print("kind         findings        only in cand (right/wrong/unjudged)  only in base  "
          "change in wrong findings  bar")
    failing = []
    for kind in sorted(set(totals[0]) | set(totals[1])):
        r = rows[kind]
        added = [r[("added", v)] for v in ("right", "wrong", "unjudged")]
        removed = [r[("removed", v)] for v in ("right", "wrong", "unjudged")]
        left = added[2] + removed[2]
        bar = bar_of(added, removed)
        if bar != "holds":
            failing.append(kind)
        print(f"{kind:12} {totals[0][kind]:5} -> {totals[1][kind]:5}   {'/'.join(map(str, added)):>20}   "
              f"{'/'.join(map(str, removed)):>14}   {added[1] - removed[1]:+d}"
              + (f" ({left} unjudged)" if left else "") + f"  {bar}")
    print("bar: holds in every kind of text" if not failing else f"bar: not held in {', '.join(failing)}")
    for title, items in (("judged right, found by base only (lost)", missed(gold, base, cand, args.prose)),
                         ("judged right, found by cand only (gained)", missed(gold, cand, base, args.prose))):
        print(f"{title}: {len(items)}")
        for kind, category, text, page in items:
            print(f"  {kind}\t{category}\t{text}\tpage {page}")
    if args.unjudged:
        with open(args.unjudged, "w", encoding="utf-8") as f:
            for key in sorted(unjudged):
                f.write("\t".join(key) + "\t?\n")


if __name__ == "__main__":
    main()
