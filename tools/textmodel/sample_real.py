#!/usr/bin/python3
"""Draws a seeded random sample of one model's findings that no judgement holds yet, to judge by reading.

    /usr/bin/python3 tools/textmodel/sample_real.py LISTING.txt HELDOUT/ --gold judged-heldout.tsv
        --gold judged-differences.tsv [--seed 71] [--per 30] [--kinds prose]
        [--take prose-en/personal_name=60,...] [--model ID] [--categories model|patterns|all|LIST] > sample.txt

LISTING.txt is what `detect-eval real HELDOUT --show` printed with that model. Per kind of text and category
(those of the text model; with --categories, those of the pattern detectors, all, or the ones listed), the
distinct findings (kind, category, text) that no judgement line holds form the pool;
up to --per of them are drawn uniformly (each distinct text once, whatever its count, since a judgement
covers every finding of its text), the strata in sorted order from one generator seeded with --seed;
--kinds limits the strata to the kinds of text that start with it, --take to the strata it names, each with
its own number to draw. Each is printed as a judgement line to fill in ("?" for the verdict,
"sampled" and the model id after it), followed by its count, its first page and the lines around its first
finding, the finding itself marked with [[ ]].
"""
import argparse
import collections
import random
import sys

MODEL_CATEGORIES = ("personal_name", "location_name", "organisation_name", "postal_address")


def pages_of(path):
    """The pages detect-eval reads: form feeds part them, a long page is read in slices of 60 lines."""
    pages = [[]]
    with open(path, encoding="utf-8", errors="replace", newline="\n") as f:
        for line in f:
            line = line.rstrip("\n")
            if "\f" in line:
                if pages[-1]:
                    pages.append([])
                continue
            pages[-1].append(line)
            if len(pages[-1]) == 60:
                pages.append([])
    if not pages[-1]:
        pages.pop()
    return pages


def wanted_categories(spec):
    """A test of categories: the text model's ("model"), the pattern detectors' ("patterns", every other one),
    any ("all"), or those of a comma-separated list."""
    if spec == "model":
        return lambda c: c in MODEL_CATEGORIES
    if spec == "patterns":
        return lambda c: c not in MODEL_CATEGORIES
    if spec == "all":
        return lambda c: True
    listed = set(filter(None, spec.split(",")))
    return lambda c: c in listed


def judged_keys(paths):
    keys = set()
    for path in paths:
        for line in open(path, encoding="utf-8"):
            if line.startswith("#") or not line.strip():
                continue
            f = line.rstrip("\n").split("\t")
            keys.add((f[0], f[1], f[2]))
    return keys


def main():
    p = argparse.ArgumentParser()
    p.add_argument("listing")
    p.add_argument("heldout")
    p.add_argument("--gold", action="append", default=[])
    p.add_argument("--seed", type=int, default=71)
    p.add_argument("--per", type=int, default=30)
    p.add_argument("--model", default="")
    p.add_argument("--kinds", default="")
    p.add_argument("--take", default="")
    p.add_argument("--categories", default="model")
    args = p.parse_args()
    wanted = wanted_categories(args.categories)
    judged = judged_keys(args.gold)
    where = collections.defaultdict(list)  # key -> pages
    for line in open(args.listing, encoding="utf-8"):
        f = line.rstrip("\n").split("\t")
        if len(f) != 5 or f[3] != "?" or not wanted(f[1]) or not f[0].startswith(args.kinds):
            continue
        key = (f[0], f[1], f[2])
        if key not in judged:
            where[key].append(int(f[4]))
    pools = collections.defaultdict(list)
    for key in sorted(where):
        pools[key[:2]].append(key)
    rng = random.Random(args.seed)
    pages = {}
    take = {}
    for item in filter(None, args.take.split(",")):
        stratum, n = item.split("=")
        take[tuple(stratum.split("/"))] = int(n)
    for stratum in sorted(pools):
        if take and stratum not in take:
            continue
        pool = pools[stratum]
        drawn = rng.sample(pool, min(take.get(stratum, args.per), len(pool)))
        occurrences = sum(len(where[k]) for k in pool)
        print(f"## {stratum[0]} {stratum[1]}: {len(drawn)} of {len(pool)} distinct ({occurrences} findings)")
        for key in drawn:
            kind = key[0]
            if kind not in pages:
                pages[kind] = pages_of(f"{args.heldout}/{kind}.txt")
            page = pages[kind][where[key][0] - 1]
            text = key[2].replace("\\n", "\n").replace("\\t", "\t")
            first = text.split("\n")[0]
            at = next((i for i, l in enumerate(page) if first in l), 0)
            lines = [l.strip() for l in page]
            if first and first in page[at]:
                lines[at] = page[at].strip().replace(first, f"[[{first}]]", 1)
            context = " | ".join(lines[max(0, at - 2):at + 3])
            print("\t".join(key) + f"\t?\tsampled\t{args.model}")
            print(f"    x{len(where[key])} p{where[key][0]}: {context[:500]}")


if __name__ == "__main__":
    main()
