#!/usr/bin/env python3
"""Lists the includes inside a library that run from a lower folder up to a higher one.

A library's folders stand on each other as floors: records and parsers at the bottom, operations
above them, presentation and orchestration on top. A file may include what stands on its own
floor's folder or below it, never above. `src/<Folder>`, `include/<prefix>/<Folder>` and a single
public header `include/<prefix>/<Folder>.h` form one folder; a folder may hold sub-folders with
floors of their own (Formats/Word above Formats/OOXML).

    tools/include-floors.py DuzaDezi            the floors written below for a known library
    tools/include-floors.py Calverin            the app: its window folders (no src/ or include/)
    tools/include-floors.py LIB A B+C D         A lowest, then B and C side by side, then D
    tools/include-floors.py --edges LIB         every include between two folders, counted
    tools/include-floors.py --self-test         the check held against a small library made for it

Exits 1 when an include runs upward or names a folder that stands on no floor; side by side
folders (B+C) must not include each other. An include written under WAITING is reported but does
not fail until it is gone; then its entry must go too, so the list only shrinks.
"""
import collections
import os
import re
import sys

KNOWN = {
    "CalverinKit": ["Records", "Intake", "Review", "Writers", "Pipeline", "Profiles", "Audit", "Evidence", "Batch"],
    "Calverin": ["Common", "Settings+Profiles", "Review", "Office", "Batch+Check+Watch", "Tour", "Shell"],
    "DuzaDezi": [
        "Zip+XML", "Model", "Package",
        "Formats/Images", "Formats/IWork", "Formats/OOXML", "Formats/Word", "Formats/Excel", "Formats/ODF",
        "Detect", "Verify", "Clean", "Pseudonymize", "Report", "Export",
    ],
    "CalverinDetect": [
        "Support", "Normalization", "Models", "Vocabulary", "Coverage", "DetectorPacks", "Rendering+Calibration", "Detectors",
        "TextModel", "Engine", "Utilities",
    ],
    "pdf-reader": ["Support", "Object", "Cache+Security", "Xref", "Source", "Document", "Inventory", "Identity"],
}

# Upward includes that stay until what they need moves below both folders: (file, include).
WAITING = {
    # The opened file's class names its open report and walks in its interface, while the walks
    # read the document's trees: the file stands above both once it moves out of Document/.
    "pdf-reader": [
        ("include/calverin/pdfreader/Document/PDFFile.h", "calverin/pdfreader/Inventory/OpenReport.h"),
        ("include/calverin/pdfreader/Document/PDFFile.h", "calverin/pdfreader/Inventory/OpenWalks.h"),
    ],
}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)
SOURCE = (".h", ".hpp", ".cpp", ".cc")


def public_root(library):
    """include/<prefix>: the deepest folder under include/ that holds only one folder."""
    root = os.path.join(library, "include")
    while os.path.isdir(root):
        entries = [e for e in os.listdir(root) if not e.startswith(".")]
        if len(entries) != 1 or not os.path.isdir(os.path.join(root, entries[0])):
            break
        root = os.path.join(root, entries[0])
    return root


def files_under(base):
    for folder, subfolders, names in os.walk(base):
        # A library without src/ keeps its tests beside its folders; they stand on no floor.
        subfolders[:] = [name for name in subfolders if name != "tests"]
        for name in sorted(names):
            if name.endswith(SOURCE):
                yield os.path.join(folder, name)


def read_edges(library):
    src = os.path.join(library, "src")
    pub = public_root(library)
    if not os.path.isdir(src) and not os.path.isdir(pub):
        src = pub = library
    prefix = os.path.relpath(pub, os.path.join(library, "include"))
    prefix = "" if prefix in (".", "..") else prefix + "/"

    def folder_of(relative):
        # An operation's one public header, include/<prefix>/<Folder>.h, stands in its folder.
        here = os.path.dirname(relative)
        stem = os.path.splitext(relative)[0]
        if not here and any(os.path.isdir(os.path.join(base, stem)) for base in (src, pub)):
            return stem
        return here or "."

    folder = {}
    bases = (src, pub) if src != pub else (src,)
    for base in bases:
        for path in files_under(base):
            folder[os.path.relpath(path, base)] = folder_of(os.path.relpath(path, base))
    edges = []
    for base in bases:
        for path in files_under(base):
            here = folder_of(os.path.relpath(path, base))
            with open(path, encoding="utf-8", errors="replace") as text:
                for match in INCLUDE.finditer(text.read()):
                    name = match.group(1)
                    if prefix and name.startswith(prefix):
                        name = name[len(prefix):]
                    elif name not in folder:
                        name = os.path.normpath(os.path.join(here, name))
                    there = folder.get(name)
                    if there is not None and there != here:
                        edges.append((here, there, os.path.relpath(path, library), match.group(1)))
    return edges


def floor_of(folder, floors):
    """The floor of the most specific floor folder that holds this folder, or None."""
    best = None
    for index, group in enumerate(floors):
        for name in group.split("+"):
            if folder == name or folder.startswith(name + "/"):
                if best is None or len(name) > len(best[1]):
                    best = (index, name)
    return best


def self_test():
    """Builds a small library whose every kind of include is known, and checks what is reported."""
    import tempfile

    files = {
        "include/lib/Low/Low.h": "#pragma once\n",
        "include/lib/High/High.h": '#include "lib/Low/Low.h"\n',
        "include/lib/Side/Side.h": "#include <lib/High/High.h>\n#include <vector>\n",
        "src/Low/Low.cpp": '#include "lib/Low/Low.h"\n#include "lib/High/High.h"\n',
        "src/Low/Private.h": "#pragma once\n",
        "src/High/High.cpp": '#include "lib/High/High.h"\n#include "Low/Private.h"\n#include "../Low/Private.h"\n',
        "src/High/Deep/Deep.cpp": '#include "lib/Side/Side.h"\n',
        "src/Stray/Stray.cpp": '#include "lib/Low/Low.h"\n',
        "include/lib/Top.h": '#include "lib/High/High.h"\n',
        "src/Top/Top.cpp": '#include "lib/Top.h"\n',
        "src/Low/Lower.cpp": '#include "lib/Top.h"\n',
    }
    expected = [
        "up: src/Low/Low.cpp includes lib/High/High.h",
        "sideways: include/lib/Side/Side.h includes lib/High/High.h",
        "sideways: src/High/Deep/Deep.cpp includes lib/Side/Side.h",
        "on no floor: src/Stray/Stray.cpp includes lib/Low/Low.h",
        "up: src/Low/Lower.cpp includes lib/Top.h",
    ]
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as out:
                out.write(text)
        report = check(root, ["Low", "High+Side", "Top"])
    found = sorted(line for line in report[0])
    if found != sorted(expected) or report[1] != 9:
        print("self-test failed: reported", found, "of", report[1], "includes", file=sys.stderr)
        return 1
    waits = [("src/Low/Low.cpp", "lib/High/High.h"), ("src/Gone.cpp", "lib/Low/Low.h")]
    failing, held, gone = judge(report[0], waits)
    if (sorted(failing) != sorted(expected[1:]) or held != [expected[0]]
            or gone != ["src/Gone.cpp includes lib/Low/Low.h"]):
        print("self-test failed: waiting list judged as", failing, held, gone, file=sys.stderr)
        return 1
    print("self-test passed")
    return 0


def check(library, floors):
    """(lines for every include that runs upward, sideways or off the floors; includes between folders)"""
    edges = read_edges(library)
    lines = []
    for here, there, path, written in sorted(edges):
        mine, theirs = floor_of(here, floors), floor_of(there, floors)
        if mine is None or theirs is None:
            lines.append(f"on no floor: {path} includes {written}")
        elif mine[1] != theirs[1] and mine[0] <= theirs[0]:
            lines.append(f"{'up' if mine[0] < theirs[0] else 'sideways'}: {path} includes {written}")
    return lines, len(edges)


def judge(lines, waiting):
    """(lines that fail, lines held by the waiting list, waiting entries no longer found)"""
    waits = {f"{path} includes {written}" for path, written in waiting}
    held = [line for line in lines if line.split(": ", 1)[1] in waits]
    failing = [line for line in lines if line not in held]
    gone = sorted(waits - {line.split(": ", 1)[1] for line in held})
    return failing, held, gone


def main(argv):
    if argv == ["--self-test"]:
        return self_test()
    edges_only = "--edges" in argv
    args = [a for a in argv if a != "--edges"]
    if not args:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    library = args[0].rstrip("/")
    if edges_only:
        edges = read_edges(library)
        counts = collections.Counter((a, b) for a, b, _, _ in edges)
        for (a, b), n in sorted(counts.items()):
            print(f"{a} -> {b}: {n}")
        print(f"{len(edges)} includes between folders")
        return 0
    floors = args[1:] or KNOWN.get(os.path.basename(os.path.abspath(library)))
    if not floors:
        print(f"no floors known for {library}: name them, lowest first", file=sys.stderr)
        return 2
    lines, count = check(library, floors)
    failing, held, gone = judge(lines, WAITING.get(os.path.basename(os.path.abspath(library)), []))
    for line in failing:
        print(line)
    for line in held:
        print(f"waiting: {line}")
    for entry in gone:
        print(f"no longer waiting, take it off WAITING: {entry}")
    print(f"{len(failing)} of {count} includes between folders run upward, sideways or off the floors"
          + (f" ({len(held)} more waiting)" if held else ""))
    return 1 if failing or gone else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
