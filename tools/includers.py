#!/usr/bin/env python3
"""Counts the files that include a header, directly and through other headers.

    tools/includers.py Calverin/Review/Model/ReviewModel.h
    tools/includers.py --list Calverin/Review/Model/ReviewModel.h   and names the sources

The sources that reach the header are those that recompile when it changes. Includes are resolved
as the build resolves them: beside the including file, then under each library's include/ and
src/ and the app's folder; system headers are left out.
"""
import collections
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)
SOURCE = (".h", ".hpp", ".cpp", ".cc")
SKIPPED = {"build", ".git"}


def sources(root):
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = sorted(s for s in subfolders if s not in SKIPPED and not s.startswith("."))
        for name in sorted(names):
            if name.endswith(SOURCE):
                yield os.path.relpath(os.path.join(folder, name), root)


def include_roots(root):
    roots = []
    for entry in sorted(os.listdir(root)):
        for sub in ("include", "src", "testing/include"):
            if os.path.isdir(os.path.join(root, entry, sub)):
                roots.append(os.path.join(entry, sub))
    roots.append("Calverin")
    return roots


def graph(root):
    files = set(sources(root))
    roots = include_roots(root)
    includes = collections.defaultdict(set)
    for path in files:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
            for name in INCLUDE.findall(text.read()):
                for base in [os.path.dirname(path)] + roots:
                    candidate = os.path.normpath(os.path.join(base, name))
                    if candidate in files:
                        includes[path].add(candidate)
                        break
    return files, includes


def main(argv):
    listing = "--list" in argv
    args = [a for a in argv if a != "--list"]
    if len(args) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = os.getcwd()
    target = os.path.normpath(args[0])
    files, includes = graph(root)
    if target not in files:
        print(f"{target}: no such header under {root}", file=sys.stderr)
        return 2
    included_by = collections.defaultdict(set)
    for path, names in includes.items():
        for name in names:
            included_by[name].add(path)
    direct = sorted(included_by[target])
    reached, todo = set(), [target]
    while todo:
        for path in included_by[todo.pop()]:
            if path not in reached:
                reached.add(path)
                todo.append(path)
    units = sorted(p for p in reached if p.endswith((".cpp", ".cc")))
    def tests(paths):
        return sum(1 for p in paths if "/tests/" in p or p.startswith("tests/"))

    print(f"{target}: {len(direct)} files include it ({tests(direct)} of them tests), {len(reached)} reach it; "
          f"{len(units)} sources recompile when it changes ({tests(units)} of them tests)")
    if listing:
        for path in units:
            print(f"  {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
