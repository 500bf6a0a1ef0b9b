#!/usr/bin/env python3
"""Computes, with qpdf, what each file of the qpdf corpus resolves to.

For every PDF: qpdf --check's exit code, and from qpdf's JSON the number of objects and a
digest over a shape signature of every object (the same signature the reader's corpus test
computes). Writes a tab-separated table to stdout.

Usage: qpdf-expectations.py CORPUS_DIR > pdf-reader/tests/data/qpdf-corpus.tsv
"""
import json
import os
import re
import subprocess
import sys

FNV_OFFSET = 0xCBF29CE484222325
FNV_PRIME = 0x100000001B3


def fnv(data: bytes, h: int = FNV_OFFSET) -> int:
    for b in data:
        h ^= b
        h = (h * FNV_PRIME) & 0xFFFFFFFFFFFFFFFF
    return h


# Files whose password is not in their name (found with qpdf --check).
KNOWN_PASSWORDS = {
    "20-pages.pdf": "user",
    "bad-encryption-length.pdf": "o",
    "job-json-encrypt-128.pdf": "u",
    "job-json-encrypt-40.pdf": "u",
    "pages-copy-encryption.pdf": "user",
}


def password_for(name: str):
    if name in KNOWN_PASSWORDS:
        return KNOWN_PASSWORDS[name]
    owner = re.search(r"O=([^,]+?)(?:,|\.pdf$)", name)
    user = re.search(r"U=([^,]+?)(?:,|\.pdf$)", name)
    if owner:
        return owner.group(1)
    if user:
        return user.group(1)
    return None


def simple_name(text: str) -> str:
    body = text[1:]
    if all(0x21 <= ord(c) <= 0x7E and c != "#" for c in body):
        return "/" + body
    return "/?"


REF = re.compile(r"^\d+ \d+ R$")


def sig(value) -> str:
    if value is None:
        return "null"
    if value is True:
        return "true"
    if value is False:
        return "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        return "r"
    if isinstance(value, str):
        if value.startswith("/"):
            return simple_name(value)
        if value.startswith("u:") or value.startswith("b:"):
            return "s"
        if REF.match(value):
            return value
        if value.startswith("n:"):
            return "r"
        return "?"
    if isinstance(value, list):
        return "[" + ",".join(sig(v) for v in value) + "]"
    if isinstance(value, dict):
        # A null value and an absent key mean the same in a dictionary.
        items = sorted(simple_name(k) + ":" + sig(v) for k, v in value.items() if v is not None)
        return "<<" + ",".join(items) + ">>"
    return "?"


def node_sig(entry) -> str:
    if "stream" in entry:
        return "stream" + sig(entry["stream"].get("dict", {}))
    return sig(entry.get("value"))


def main():
    corpus = sys.argv[1]
    print("file\tpassword\tqpdfCheck\tqpdfObjects\tqpdfDigest")
    for name in sorted(os.listdir(corpus)):
        if not name.endswith(".pdf"):
            continue
        path = os.path.join(corpus, name)
        password = password_for(name)
        extra = [f"--password={password}"] if password else []
        check = subprocess.run(["qpdf", *extra, "--check", path], capture_output=True, timeout=120)
        count, digest = "-", "-"
        out = subprocess.run(["qpdf", *extra, "--json=2", "--json-key=qpdf", path], capture_output=True, timeout=120)
        if out.returncode in (0, 3):
            try:
                objects = json.loads(out.stdout.decode("utf-8", "replace"))["qpdf"][1]
                numbered = []
                for key, entry in objects.items():
                    m = re.match(r"^obj:(\d+) (\d+) R$", key)
                    if m:
                        numbered.append((int(m.group(1)), int(m.group(2)), node_sig(entry)))
                # One definition per number: the newest generation, as the reader keeps it; an
                # object that reads as null is the same as a missing one.
                newest = {}
                for num, gen, s in numbered:
                    if num not in newest or gen > newest[num][0]:
                        newest[num] = (gen, s)
                numbered = sorted((num, gen, s) for num, (gen, s) in newest.items() if s != "null")
                h = FNV_OFFSET
                for num, gen, s in numbered:
                    h = fnv(f"{num} {gen}={s}\n".encode(), h)
                count, digest = str(len(numbered)), f"{h:016x}"
            except (ValueError, KeyError, IndexError):
                pass
        print(f"{name}\t{password or '-'}\t{check.returncode}\t{count}\t{digest}")


if __name__ == "__main__":
    main()
