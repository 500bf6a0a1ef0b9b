#!/usr/bin/python3
"""Labels real text with a pretrained teacher model, for training the student beside generated text.

    tools/textmodel/teach.py OUT.jsonl --real REALTEXT [--corpora DIR] [--teacher NAME] [--pieces N]

The teacher is a token-classification model fetched by name from the model hub (by default
dslim/bert-base-NER, an English model of persons, organisations, places and other names), run with
Debian's python3-torch and the transformers package beside it (pip install --no-deps transformers
tokenizers safetensors huggingface_hub filelock regex pyyaml tqdm fsspec; a developer tool). Its
text is English and never a text any evaluation reads:
  - the training part of realtext.py's output (REALTEXT/train: fortunes as prose, manual pages);
  - the running text of the Word and OpenDocument files of DIR/office-tika and DIR/office-mat2 and
    of the PDFs of DIR/pdf-qpdf (the PDFs of DIR/pdf-tika are held out for measuring, never read).
Each line of OUT.jsonl is one piece of at most 150 words: {"lang", "kind", "source", "words", "tags"},
words cut as the detector cuts them and tags in the student's scheme (0 outside, 1 + 4 * label +
begin/inside/end/single); a word the teacher reads as a name of another kind, or as a person, an
organisation or a place with a score under --sure, or as an organisation of one word in capitals (an
acronym, as often a document's term), is left untagged (-100), so that only what the teacher is sure
of teaches the student.
"""
import argparse
import glob
import json
import os
import random
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import textgen  # noqa: E402

IGNORE = -100
LABEL_OF = {"PER": 0, "ORG": 1, "LOC": 2}


def office_text(path):
    """The paragraphs of a Word or OpenDocument text file, or [] when it does not open."""
    try:
        if path.endswith((".docx", ".docm")):
            import docx
            d = docx.Document(path)
            paras = [p.text for p in d.paragraphs]
            for t in d.tables:
                for row in t.rows:
                    paras.append("\t".join(c.text for c in row.cells))
            return paras
        if path.endswith(".odt"):
            from odf import opendocument, teletype, text
            d = opendocument.load(path)
            return [teletype.extractText(p) for p in d.getElementsByType(text.P)]
    except Exception:  # a damaged test file: nothing to learn from it
        return []
    return []


def pdf_text(path):
    try:
        out = subprocess.run(["pdftotext", "-q", "-layout", path, "-"], capture_output=True, timeout=60)
    except subprocess.TimeoutExpired:
        return []
    return out.stdout.decode("utf-8", "replace").split("\n") if out.returncode == 0 else []


def pieces_of(lines, size=150):
    """Lines joined into pieces of at most `size` words, cut at line ends."""
    out, cur, count = [], [], 0
    for line in lines:
        line = line.rstrip()
        n = len(line.split())
        if cur and count + n > size:
            out.append("\n".join(cur))
            cur, count = [], 0
        if n == 0:
            if cur:
                cur.append("")
            continue
        cur.append(line)
        count += n
    if count:
        out.append("\n".join(cur))
    return [p for p in out if len(p.split()) >= 5]


def sources(real, corpora):
    """(kind, source, text) pieces of English text that no evaluation reads."""
    found = []
    for kind in ("prose", "manual"):
        path = os.path.join(real, "train", f"{kind}-en.txt")
        if os.path.exists(path):
            for page in open(path, encoding="utf-8").read().split("\f"):
                for p in pieces_of(page.split("\n")):
                    found.append((kind, os.path.basename(path), p))
    if corpora:
        for folder in ("office-tika", "office-mat2"):
            for path in sorted(glob.glob(os.path.join(corpora, folder, "*"))):
                for p in pieces_of(office_text(path)):
                    found.append(("document", os.path.relpath(path, corpora), p))
        for path in sorted(glob.glob(os.path.join(corpora, "pdf-qpdf", "*.pdf"))):
            for p in pieces_of(pdf_text(path)):
                found.append(("document", os.path.relpath(path, corpora), p))
    return found


def tags_for(text, entities, sure):
    ws = textgen.words(text)
    tags = [0] * len(ws)
    for e in entities:
        inside = [i for i, (_, a, b) in enumerate(ws) if a < e["end"] and b > e["start"]]
        if not inside:
            continue
        label = LABEL_OF.get(e["entity_group"])
        if label is None or e["score"] < sure:
            for i in inside:
                tags[i] = IGNORE
            continue
        if len(inside) == 1 and label == LABEL_OF["ORG"] and ws[inside[0]][0].isupper():
            # An acronym read as an organisation is as often a document's term ("IHC", "EIN").
            tags[inside[0]] = IGNORE
            continue
        if len(inside) == 1:
            tags[inside[0]] = 1 + 4 * label + 3
        else:
            tags[inside[0]] = 1 + 4 * label
            for i in inside[1:-1]:
                tags[i] = 1 + 4 * label + 1
            tags[inside[-1]] = 1 + 4 * label + 2
    return [w for w, _, _ in ws], tags


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--real", required=True, help="output folder of realtext.py")
    ap.add_argument("--corpora", help="the shared corpora folder")
    ap.add_argument("--teacher", default="dslim/bert-base-NER")
    ap.add_argument("--pieces", type=int, default=4000, help="pieces at most, drawn evenly by a fixed seed")
    ap.add_argument("--sure", type=float, default=0.85)
    ap.add_argument("--threads", type=int, default=3)
    args = ap.parse_args()
    import torch
    from transformers import pipeline
    torch.set_num_threads(args.threads)
    found = sources(args.real, args.corpora)
    # Documents are few beside the manuals and fortunes: every piece of them is kept.
    docs = [f for f in found if f[0] == "document"]
    rest = [f for f in found if f[0] != "document"]
    random.Random(20261229).shuffle(rest)
    chosen = docs + rest[:max(0, args.pieces - len(docs))]
    print(f"{len(found)} pieces, {len(docs)} of documents; labelling {len(chosen)}", flush=True)
    ner = pipeline("ner", model=args.teacher, aggregation_strategy="first")
    counts = {}
    with open(args.out + ".part", "w", encoding="utf-8") as out:
        for n, (kind, source, text) in enumerate(chosen):
            entities = ner(text) if text.strip() else []
            ws, tags = tags_for(text, entities, args.sure)
            if not ws:
                continue
            for t in tags:
                if t > 0 and (t - 1) % 4 in (0, 3):
                    counts[(t - 1) // 4] = counts.get((t - 1) // 4, 0) + 1
            out.write(json.dumps({"lang": "en", "kind": kind, "source": source, "words": ws[:250],
                                  "tags": tags[:250]}, ensure_ascii=False) + "\n")
            if n % 200 == 0:
                print(f"{n} pieces, spans per label {counts}", flush=True)
    os.replace(args.out + ".part", args.out)
    print(f"done: spans per label {counts}")


if __name__ == "__main__":
    main()
