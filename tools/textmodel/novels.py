#!/usr/bin/python3
"""Six novels of Jane Austen as plain text, for measuring how many mentions of a novel's main
characters the text path covers on real prose that no generator here wrote and that no training
ever read (the training's real text is fortunes and manual pages only).

    /usr/bin/python3 tools/textmodel/novels.py OUT

Takes the Debian package r-cran-janeaustenr (GPL-compatible, public-domain texts) with
`apt-get download` and reads its data file without R: each object is a zlib block of R's
serialisation, whose strings are the novel's lines. Writes OUT/<novel>.txt and OUT/<novel>.names
(the main characters' name words, one per line, as the benchmark counts them).
"""
import glob
import os
import struct
import subprocess
import sys
import tempfile
import zlib

NOVELS = ["emma", "mansfield", "northanger", "persuasion", "pride", "sense"]
CHARACTERS = {
    "emma": "Emma Knightley Harriet Woodhouse Elton Weston Churchill Frank Fairfax Bates",
    "mansfield": "Fanny Edmund Price Crawford Bertram Julia Maria Norris Tom Rushworth",
    "northanger": "Catherine Morland Tilney Henry Eleanor Isabella Thorpe Allen",
    "persuasion": "Anne Wentworth Elliot Walter Musgrove Louisa Henrietta Russell",
    "pride": "Elizabeth Darcy Jane Bingley Wickham Lydia Collins Bennet Lizzy Gardiner",
    "sense": "Elinor Marianne Dashwood Willoughby Edward Ferrars Brandon Lucy Jennings",
}


def strings(raw):
    out, j = [], 0
    while j + 8 <= len(raw):
        flags = struct.unpack(">I", raw[j:j + 4])[0]
        if flags & 0xFF == 9:  # a character string
            n = struct.unpack(">i", raw[j + 4:j + 8])[0]
            if n == -1:
                out.append("")
                j += 8
                continue
            if 0 <= n < 100000 and j + 8 + n <= len(raw):
                out.append(raw[j + 8:j + 8 + n].decode("utf-8", "replace"))
                j += 8 + n
                continue
        j += 1
    return out


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["apt-get", "download", "r-cran-janeaustenr"], cwd=tmp, check=True)
        deb = glob.glob(os.path.join(tmp, "*.deb"))[0]
        subprocess.run(["dpkg-deb", "-x", deb, os.path.join(tmp, "x")], check=True)
        data = open(glob.glob(os.path.join(tmp, "x", "**", "data", "Rdata.rdb"), recursive=True)[0], "rb").read()
    blocks, i = [], 0
    while i < len(data):
        z = zlib.decompressobj()
        raw = z.decompress(data[i + 4:])
        blocks.append(raw)
        i += 4 + len(data) - i - 4 - len(z.unused_data)
    # The package's objects in the order of its index: emma, mansfield, northanger, persuasion, pride, sense.
    for name, raw in zip(NOVELS, blocks):
        with open(os.path.join(out, name + ".txt"), "w") as f:
            f.write("\n".join(strings(raw)) + "\n")
        with open(os.path.join(out, name + ".names"), "w") as f:
            f.write("\n".join(CHARACTERS[name].split()) + "\n")


if __name__ == "__main__":
    main()
