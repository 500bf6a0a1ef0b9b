#!/usr/bin/python3
"""Names every author or editor of SOURCE (document properties, comments, tracked changes) that
OUTPUT holds in some part more often than the source holds it there outside the places that name
authors: a name the document also shows, or an application named like its author, is not a leak.
Exit 1 and print "name in part, ..." when there is one."""
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

DC = "{http://purl.org/dc/elements/1.1/}"
CP = "{http://schemas.openxmlformats.org/package/2006/metadata/core-properties}"
META = "{urn:oasis:names:tc:opendocument:xmlns:meta:1.0}"
W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
SML = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
AUTHOR_TAGS = (DC + "creator", CP + "lastModifiedBy", META + "initial-creator", SML + "author")
# Where names stand as authors: these spans are left out of the source's own count.
AUTHOR_SPANS = re.compile(
    r'\b(?:w:author|w:initials|author|displayName|userId)="[^"]*"'
    r"|<(dc:creator|cp:lastModifiedBy|meta:initial-creator|meta:creator-initials|author)>.*?</\1>",
    re.S)


def parts(path):
    with zipfile.ZipFile(path) as z:
        return {i.filename: z.read(i) for i in z.infolist()}


def authors(source):
    names = set()
    for name, data in source.items():
        if not name.lower().endswith((".xml", ".rels")):
            continue
        try:
            root = ET.fromstring(data)
        except Exception:
            continue
        for e in root.iter():
            if e.tag in AUTHOR_TAGS and e.text:
                names.add(e.text.strip())
            if W + "author" in e.attrib:
                names.add(e.attrib[W + "author"].strip())
    # Too short to tell from other text.
    return {n for n in names if len(n) >= 4 and re.search(r"[^\W\d_]", n)}


def main():
    try:
        source = parts(sys.argv[1])
    except zipfile.BadZipFile:
        return 0
    output = parts(sys.argv[2])
    names = authors(source)
    hits = []
    for part, data in output.items():
        text = data.decode("utf-8", "replace").lower()
        kept = AUTHOR_SPANS.sub("", source[part].decode("utf-8", "replace")).lower() if part in source else ""
        for name in sorted(names):
            n = name.lower()
            if text.count(n) > kept.count(n):
                hits.append(f"{name} in {part}")
    if hits:
        print(", ".join(hits))
        return 1
    return 0


sys.exit(main())
