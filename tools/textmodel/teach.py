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
    of the PDFs of DIR/pdf-qpdf (the PDFs of DIR/pdf-tika are held out for measuring, never read);
  - with --docs N, at most N pieces of Debian's English documentation (the READMEs, FAQs and text
    files under /usr/share/doc, plain or gzipped, and the licences of /usr/share/common-licenses:
    headings, terms in title case, citations of sections and authors, as documents write them),
    at most --per-file pieces of each file.
Each line of OUT.jsonl is one piece of at most 150 words: {"lang", "kind", "source", "words", "tags"},
words cut as the detector cuts them and tags in the student's scheme (0 outside, 1 + 4 * label +
begin/inside/end/single); a word the teacher reads as a name of another kind, or as a person, an
organisation or a place with a score under --sure, or as an organisation of one word in capitals (an
acronym, as often a document's term), or as no entity although a name list of any locale holds it and it
is no ordinary English word (a name the teacher missed), is left untagged (-100), so that only what the teacher is sure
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


ENGLISH = {"the", "and", "of", "to", "is", "in", "for", "a", "be", "this", "that", "with", "are", "it", "or"}
DOC_NAMES = re.compile(r"(?i)^(readme|faq|news|authors|thanks|credits|todo|bugs|install|usage|history)([._-].*)?$|"
                       r"\.(txt|md|rst)(\.gz)?$")


def english(text):
    ws = re.findall(r"[A-Za-z]+", text)
    return len(ws) >= 20 and sum(w.lower() in ENGLISH for w in ws) >= 0.08 * len(ws)


def debian_docs(limit, per_file, rng):
    """(kind, source, text) pieces of Debian's English documentation and licences."""
    import gzip
    paths = sorted(glob.glob("/usr/share/common-licenses/*"))
    for root, _, files in os.walk("/usr/share/doc"):
        paths += [os.path.join(root, f) for f in sorted(files) if DOC_NAMES.search(f)]
    rng.shuffle(paths)
    found = []
    for path in paths:
        if len(found) >= limit:
            break
        try:
            if os.path.islink(path) or os.path.getsize(path) > 2_000_000:
                continue
            raw = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
            text = raw.decode("utf-8")
        except (OSError, UnicodeDecodeError, EOFError):
            continue
        if "\x00" in text or not english(text):
            continue
        pieces = [p for p in pieces_of(text.split("\n")) if english(p)]
        rng.shuffle(pieces)
        found += [("doc", path, p) for p in pieces[:per_file]]
    return found[:limit]


_ORDINARY = set()


def ordinary(word):
    """Whether the English spelling list holds the word in lower case ("Potato", "Button", "Program")."""
    if not _ORDINARY:
        with open("/usr/share/dict/american-english", encoding="utf-8") as f:
            _ORDINARY.update(w.strip() for w in f if w.strip() == w.strip().lower())
    return word.lower() in _ORDINARY and word != word.lower()


def untag_terms(words, tags, most=6):
    """A one-word entity that is an ordinary English word, and every entity a piece gives more than `most`
    times, left untagged: the teacher reads a document's terms as organisations ("Potato" 500 times in a
    test file, "Button", "Node"), and what the teacher is unsure of must not teach the student."""
    spans, start = [], None
    for i, t in enumerate(tags):
        if t is None or t <= 0:
            start = None
            continue
        pos = (t - 1) % 4
        if pos in (0, 3):
            start = i
        if pos in (2, 3) and start is not None:
            spans.append((start, i + 1))
    counts = {}
    for a, b in spans:
        counts[tuple(words[a:b])] = counts.get(tuple(words[a:b]), 0) + 1
    tags = list(tags)
    for a, b in spans:
        if (b - a == 1 and ordinary(words[a])) or counts[tuple(words[a:b])] > most:
            for i in range(a, b):
                tags[i] = IGNORE
    return tags


_NAMES = set()


def open_names(words, tags):
    """A capitalised word the teacher leaves outside every entity that a name list of any locale holds and
    that is no ordinary English word ("Dave", "Jenkins", "Matthias") left untagged: an English teacher misses
    such names, and the student must not learn them as words naming nobody. "Page", "May" stay outside."""
    if not _NAMES:
        given, family = textgen.world_names()
        _NAMES.update(given)
        _NAMES.update(family)
    return [IGNORE if t == 0 and w in _NAMES and w[:1].isupper() and not ordinary(w) else t
            for w, t in zip(words, tags)]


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
    words = [w for w, _, _ in ws]
    return words, open_names(words, untag_terms(words, tags))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--real", help="output folder of realtext.py")
    ap.add_argument("--corpora", help="the shared corpora folder")
    ap.add_argument("--teacher", default="dslim/bert-base-NER")
    ap.add_argument("--pieces", type=int, default=4000, help="pieces at most, drawn evenly by a fixed seed")
    ap.add_argument("--sure", type=float, default=0.85)
    ap.add_argument("--threads", type=int, default=3)
    ap.add_argument("--docs", type=int, default=0, help="pieces of Debian's English documentation at most")
    ap.add_argument("--shard", default="0/1", help="I/N: label only every N-th piece from the I-th, for N "
                    "processes of one thread each (their outputs joined afterwards)")
    ap.add_argument("--per-file", type=int, default=3, help="pieces of one documentation file at most")
    ap.add_argument("--again", nargs="+", help="pieces labelled before (OUT.jsonl files): written to OUT with "
                    "today's filters applied, without running the teacher")
    args = ap.parse_args()
    if args.again:
        with open(args.out, "w", encoding="utf-8") as out:
            for path in args.again:
                for line in open(path, encoding="utf-8"):
                    piece = json.loads(line)
                    piece["tags"] = open_names(piece["words"], untag_terms(piece["words"], piece["tags"]))
                    out.write(json.dumps(piece, ensure_ascii=False) + "\n")
        return
    import torch
    from transformers import pipeline
    torch.set_num_threads(args.threads)
    found = sources(args.real, args.corpora)
    # Documents are few beside the manuals and fortunes: every piece of them is kept.
    docs = [f for f in found if f[0] == "document"]
    rest = [f for f in found if f[0] != "document"]
    random.Random(20261229).shuffle(rest)
    chosen = docs + rest[:max(0, args.pieces - len(docs))]
    if args.docs:
        chosen += debian_docs(args.docs, args.per_file, random.Random(20261230))
    # A seeded order of every kind of text: a shard stopped early still holds some of each.
    random.Random(20261231).shuffle(chosen)
    shard, shards = (int(x) for x in args.shard.split("/"))
    chosen = chosen[shard::shards]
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
            out.flush()
            if n % 200 == 0:
                print(f"{n} pieces, spans per label {counts}", flush=True)
    os.replace(args.out + ".part", args.out)
    print(f"done: spans per label {counts}")


if __name__ == "__main__":
    main()
