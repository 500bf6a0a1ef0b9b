#!/usr/bin/python3
"""Real text that no generator here wrote, from Debian packages, split once into training and
held-out parts that never share a file.

    /usr/bin/python3 tools/textmodel/realtext.py OUT [--pages N] [--jobs J] [--langs de,fr] [--part heldout]

--pages caps the manual pages of every language at N, sampled evenly as for English (the German
manuals alone take most of an hour to render); --jobs renders that many pages at once; --langs
renders the manuals of those languages only (prose is always written, it is quick); --part renders
the manuals of that part only (the held-out part is the same whether or not the training part is
rendered, and takes a fifth of the time, enough to measure a model).

Sources (installed with apt-get; needed only by the model tools, never by the build or CI):
  - fortunes, fortunes-es, fortunes-de, fortunes-it: quotations, literature and anecdotes
    (prose; the packages' own licences, see /usr/share/doc/fortunes*/copyright).
  - manual pages shipped by the installed packages under /usr/share/man (English, and the
    German, French, Spanish and Dutch translations of manpages-l10n and others): technical
    manuals, rendered to text by man(1).
A file goes to the held-out part when the first byte of the SHA-256 of its name is below 52
(about one in five); the rest is training text. Writes OUT/heldout/<kind>-<lang>.txt (pages
separated by form feeds) and OUT/train/<kind>-<lang>.txt, and OUT/sources.json.
"""
import argparse
import concurrent.futures
import gzip
import hashlib
import json
import os
import re
import subprocess

FORTUNES = "/usr/share/games/fortunes"
MAN = "/usr/share/man"
LANGS_MAN = {"en": "", "de": "de", "fr": "fr", "es": "es", "nl": "nl"}
LANGS_FORTUNE = {"en": "", "es": "es", "de": "de", "it": "it"}
# English manual pages are many; a fixed share of them is enough.
EN_MANUAL_PAGES = 700


def held_out(name):
    return hashlib.sha256(name.encode()).digest()[0] < 52


def fortune_files(lang):
    folder = os.path.join(FORTUNES, LANGS_FORTUNE[lang])
    out = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if not os.path.isfile(path) or name.endswith((".dat", ".u8")) or name.startswith("."):
            continue
        # Offensive sets, ASCII pictures and chat logs are no prose.
        if any(k in name for k in ("off", "ascii", "art", "banner", "chat", "irc", "channel")):
            continue
        out.append(path)
    return out


def fortune_pages(path):
    raw = open(path, "rb").read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        text = raw.decode("latin-1")
    entries = [e.strip("\n") for e in re.split(r"^%\s*$", text, flags=re.M)]
    entries = [e for e in entries if e.strip()]
    # About forty lines to a page, entries kept whole.
    pages, page = [], []
    for e in entries:
        page.append(e)
        if sum(p.count("\n") + 1 for p in page) >= 40:
            pages.append("\n\n".join(page))
            page = []
    if page:
        pages.append("\n\n".join(page))
    return pages


def manual_files(lang, cap=None):
    base = os.path.join(MAN, LANGS_MAN[lang]) if LANGS_MAN[lang] else MAN
    out = []
    for section in ("man1", "man5", "man8"):
        folder = os.path.join(base, section)
        if os.path.isdir(folder):
            out += [os.path.join(folder, n) for n in sorted(os.listdir(folder)) if n.endswith(".gz")]
    cap = cap or (EN_MANUAL_PAGES if lang == "en" else None)
    if cap:
        out = [p for p in out if not os.path.islink(p)]
        step = max(1, len(out) // cap)
        out = out[::step][:cap]
    return out


def manual_text(path, lang):
    env = dict(os.environ, MANWIDTH="80", LANG={"en": "C.UTF-8"}.get(lang, f"{lang}_{lang.upper()}.UTF-8"),
               MAN_KEEP_FORMATTING="", LC_ALL="C.UTF-8")
    try:
        out = subprocess.run(["man", "-l", "-P", "cat", path], capture_output=True, env=env, timeout=60).stdout
    except subprocess.TimeoutExpired:
        return ""
    text = out.decode("utf-8", "replace")
    text = re.sub(".\b", "", text)  # overstrike
    return text


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--pages", type=int, help="manual pages per language at most")
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--langs", help="manual languages to render, comma-separated")
    ap.add_argument("--part", choices=("heldout", "train"), help="render the manuals of this part only")
    args = ap.parse_args()
    out = args.out
    manual_langs = args.langs.split(",") if args.langs else list(LANGS_MAN)
    for part in ("heldout", "train"):
        os.makedirs(os.path.join(out, part), exist_ok=True)
    sources = {"prose": {}, "manual": {}}
    for lang in LANGS_FORTUNE:
        files = {"heldout": [], "train": []}
        for path in fortune_files(lang):
            files["heldout" if held_out(os.path.relpath(path, FORTUNES)) else "train"].append(path)
        for part, paths in files.items():
            with open(os.path.join(out, part, f"prose-{lang}.txt"), "w", encoding="utf-8") as f:
                for p in paths:
                    for page in fortune_pages(p):
                        f.write(page + "\n\f\n")
        sources["prose"][lang] = {k: [os.path.relpath(p, FORTUNES) for p in v] for k, v in files.items()}
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs))
    for lang in manual_langs:
        files = {"heldout": [], "train": []}
        for path in manual_files(lang, args.pages):
            files["heldout" if held_out(os.path.basename(path)) else "train"].append(path)
        for part, paths in files.items():
            if args.part and part != args.part:
                continue
            with open(os.path.join(out, part, f"manual-{lang}.txt"), "w", encoding="utf-8") as f:
                for text in pool.map(lambda p: manual_text(p, lang), paths):
                    if text.strip():
                        f.write(text.rstrip("\n") + "\n\f\n")
        sources["manual"][lang] = {k: [os.path.relpath(p, MAN) for p in v] for k, v in files.items()}
    with open(os.path.join(out, "sources.json"), "w") as f:
        json.dump(sources, f, indent=1)


if __name__ == "__main__":
    main()
