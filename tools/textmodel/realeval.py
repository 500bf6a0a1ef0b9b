#!/usr/bin/python3
"""A quick measure of the student model on held-out real text, for choosing among checkpoints.

    /usr/bin/python3 tools/textmodel/realeval.py REAL_FOLDER MODEL_FOLDER [--every K]

Reads the pages of REAL_FOLDER/heldout (tools/textmodel/realtext.py) as the detector does (words,
windows of at most 250 words and 510 tokens, tags scored by the weakest word, the manifest's
operating point), drops what the detector's filter drops for certain (no letter, two characters or
fewer, a name without a capital, an address without a digit) and counts per kind of text the spans
per label and the spans made only of words that realtags.py tags as surely outside any entity
(sure false alarms). Spans touching an untagged word may be right or wrong; `detect-eval real`
with a judgement file gives the real precision. Never used for training.
"""
import argparse
import collections
import glob
import json
import os
import sys

import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bpe  # noqa: E402
import realtags  # noqa: E402
import textgen  # noqa: E402

ACTIVE = (0, 1, 2, 3)  # person, organization, location, address


def decode(tagged, threshold):
    """Spans (first, last, label, score) as the detector decodes and scores them."""
    spans, open_ = [], None
    tags = [t for t, _, _ in tagged]
    for w, t in enumerate(tags + [0]):
        if w == len(tags) or t == 0:
            if open_:
                spans.append((open_[0], w - 1, open_[1]))
            open_ = None
            continue
        label, pos = (t - 1) // 4, (t - 1) % 4
        if pos in (0, 3) or not open_ or open_[1] != label:
            if open_:
                spans.append((open_[0], w - 1, open_[1]))
            open_ = (w, label)
        if pos in (2, 3):
            spans.append((open_[0], w, open_[1]))
            open_ = None
    out = []
    for f, l, lab in spans:
        weakest = min(max(tagged[w][1], tagged[w][2]) for w in range(f, l + 1))
        if weakest >= threshold:
            out.append((f, l, lab, weakest))
    return out


def windows(costs, budget=510, most=250):
    out, i = [], 0
    while i < len(costs):
        total, j = 0, i
        while j < len(costs) and j - i < most and total + costs[j] <= budget:
            total += costs[j]
            j += 1
        if j == i:
            i += 1
            continue
        out.append((i, j))
        i = j
    return out


class Reader:
    def __init__(self, features, encoder, threshold):
        self.features, self.encoder, self.threshold = features, encoder, threshold

    @staticmethod
    def from_folder(folder):
        tok = json.load(open(os.path.join(folder, "tokenizer.json"), encoding="utf-8"))["model"]
        encoder = bpe.Encoder(tok["vocab"], [tuple(m) for m in tok["merges"]])
        manifest = json.load(open(os.path.join(folder, "manifest.json")))
        scripted = torch.jit.load(os.path.join(folder, "model.pt"))
        return Reader(lambda ids, mask: scripted.student.features(ids, mask), encoder, manifest["operatingPoint"])

    def read(self, words):
        """(tag, probability, label share) per word."""
        tokens = [self.encoder.encode(w) for w in words]
        out = [(0, 1.0, 1.0)] * len(words)
        with torch.no_grad():
            for a, b in windows([len(t) for t in tokens]):
                ids, firsts = [2], []
                for t in tokens[a:b]:
                    firsts.append(len(ids))
                    ids.extend(t)
                ids.append(1)
                x = torch.tensor([ids])
                probs = torch.softmax(self.features(x, torch.ones_like(x)), -1)[0, firsts]
                top = probs.max(-1)
                labels = probs[:, 1:].reshape(len(firsts), 8, 4).sum(-1)
                for k in range(len(firsts)):
                    t = int(top.indices[k])
                    share = float(labels[k, (t - 1) // 4]) if t else 0.0
                    out[a + k] = (t, float(top.values[k]), share)
        return out


def kept(words, span):
    f, l, lab, _ = span
    text = " ".join(words[f:l + 1])
    letters = [c for c in text if c.isalpha()]
    if not letters or len(text.replace(" ", "")) <= 2:
        return False
    if lab in (0, 1, 2) and not any(c.isupper() for c in letters):
        return False
    if lab == 3 and not any(c.isdigit() for c in text):
        return False
    return True


def measure(reader, folder, lexicon=None, every=1, show=None):
    lexicon = lexicon or realtags.Lexicon()
    frequent = realtags.frequent_words(os.path.join(folder, "train"))
    result = {}
    for path in sorted(glob.glob(os.path.join(folder, "heldout", "*.txt"))):
        kind_lang = os.path.basename(path)[:-4]
        kind, lang = kind_lang.split("-")
        counts = collections.Counter()
        words_total = 0
        for p, page in enumerate(realtags.pages(path)):
            if p % every:
                continue
            # Pages of at most 60 lines, as detect-eval reads them.
            lines = page.split("\n")
            for s in range(0, len(lines), 60):
                text = "\n".join(lines[s:s + 60])
                ws, tags = realtags.tag_text(text, lang, kind, lexicon, frequent)
                words_total += sum(len(line.split()) for line in lines[s:s + 60])
                if not ws:
                    continue
                for span in decode(reader.read(ws), reader.threshold):
                    if span[2] not in ACTIVE or not kept(ws, span):
                        continue
                    f, l, lab, _ = span
                    counts[(lab, "all")] += 1
                    sure = all(t == realtags.OUTSIDE for t in tags[f:l + 1])
                    if sure:
                        counts[(lab, "sure-wrong")] += 1
                    if show is not None:
                        show.write(f"{kind_lang}\t{textgen.LABELS[lab]}\t{' '.join(ws[f:l + 1])}\t"
                                   f"{'wrong' if sure else '?'}\n")
        per = {}
        for lab in ACTIVE:
            a, w = counts[(lab, "all")], counts[(lab, "sure-wrong")]
            per[textgen.LABELS[lab]] = {"spans": a, "sureWrong": w}
        result[kind_lang] = {"words": words_total, "labels": per,
                             "perTenThousand": 10000.0 * sum(counts[(l, "all")] for l in ACTIVE) / max(1, words_total),
                             "sureWrongPerTenThousand":
                                 10000.0 * sum(counts[(l, "sure-wrong")] for l in ACTIVE) / max(1, words_total)}
    return result


def summary(result):
    lines = []
    for kind, r in sorted(result.items()):
        parts = " ".join(f"{k[:3]} {v['spans']}/{v['sureWrong']}" for k, v in r["labels"].items())
        lines.append(f"  {kind:10s} {r['words']:7d} words  {r['perTenThousand']:6.1f}/10k  sure-wrong "
                     f"{r['sureWrongPerTenThousand']:6.1f}/10k  ({parts})")
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("real")
    ap.add_argument("model")
    ap.add_argument("--every", type=int, default=1)
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--show")
    args = ap.parse_args()
    torch.set_num_threads(args.threads)
    reader = Reader.from_folder(args.model)
    show = open(args.show, "w", encoding="utf-8") if args.show else None
    print(summary(measure(reader, args.real, every=args.every, show=show)))


if __name__ == "__main__":
    main()
