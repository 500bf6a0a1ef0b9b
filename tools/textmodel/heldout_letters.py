#!/usr/bin/python3
"""Person mentions hidden on held-out letters and e-mails: each FOLDER/<name>.txt is read by
`detect-eval novel` with the name words of FOLDER/<name>.names (every written form: capitals,
small letters, as they stand), a mention counting as hidden when a finding, or a value found on the
same page, covers it. No training text is taken from these letters.

    tools/textmodel/heldout_letters.py DETECT_EVAL FOLDER [--verbose]
"""
import glob
import os
import re
import subprocess
import sys


def main(detect_eval, folder, verbose=False):
    total = [0, 0]
    per_lang = {}
    for text in sorted(glob.glob(os.path.join(folder, "*.txt"))):
        names = open(text[:-4] + ".names", encoding="utf-8").read().split()
        out = subprocess.run([detect_eval, "novel", text] + names, capture_output=True, text=True, check=True).stdout
        lang = os.path.basename(text).split("-")[0]
        for name, mentions, covered in re.findall(r"^  (\S+) (\d+) mentions: \d+ by a finding, (\d+) on the page",
                                                  out, re.M):
            counts = per_lang.setdefault(lang, [0, 0])
            counts[0] += int(mentions)
            counts[1] += int(covered)
            total[0] += int(mentions)
            total[1] += int(covered)
            if verbose and int(covered) < int(mentions):
                print(f"  {os.path.basename(text)}: {name} {covered} of {mentions}")
    for lang, (m, c) in sorted(per_lang.items()):
        print(f"{lang}: person mentions hidden {c} of {m} ({100.0 * c / m:.1f} %)")
    print(f"all: person mentions hidden {total[1]} of {total[0]} ({100.0 * total[1] / max(1, total[0]):.1f} %)")


if __name__ == "__main__":
    args = [a for a in sys.argv[1:] if a != "--verbose"]
    if len(args) != 2:
        sys.exit(__doc__)
    main(args[0], args[1], "--verbose" in sys.argv)
