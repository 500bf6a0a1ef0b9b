#!/usr/bin/python3
"""A scanned-looking PDF for the output pipeline: pages of letter text holding names and IBANs,
rendered at 300 dpi, with paper noise and a slight skew, one grey JPEG image per page.

Usage: make-scan.py OUT.pdf TRUTH.json [pages, default 20]

TRUTH.json lists the personal values printed on the pages (which an unattended export must
redact) and ordinary words that must stay readable."""
import io
import json
import random
import sys

import img2pdf
from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
NAMES = ["Johannes Verhoeven", "Maria Jansen", "Pieter de Vries", "Anna Bakker", "Willem Visser",
         "Sophie Smit", "Daan Mulder", "Eva de Boer", "Lucas Meijer", "Emma Bos"]
FILLER = ("The committee met on Tuesday to discuss the quarterly budget and the planning of the "
          "new office building. The minutes were approved without changes and the next meeting "
          "was scheduled for the first week of the following month.").split()


def iban(rng):
    account = "".join(rng.choice("0123456789") for _ in range(10))
    bban = "ABNA" + account
    digits = "".join(str(int(c, 36)) for c in bban + "NL00")
    check = 98 - int(digits) % 97
    return f"NL{check:02d}{bban}"


def spaced(value):
    return " ".join(value[i:i + 4] for i in range(0, len(value), 4))


def page(rng, index, truth):
    width, height = 2480, 3508
    img = Image.new("L", (width, height), 250)
    draw = ImageDraw.Draw(img)
    font = ImageFont.truetype(FONT, 42)
    y = 260
    draw.text((220, y), f"Account statement, page {index + 1}", font=ImageFont.truetype(FONT, 60), fill=20)
    y += 160
    for line in range(22):
        words = [rng.choice(FILLER) for _ in range(rng.randint(6, 9))]
        if line % 3 == 1:
            name = rng.choice(NAMES)
            value = iban(rng)
            truth["names"].append(name)
            truth["ibans"].append(value)
            text = f"Payment to {name}, account {spaced(value)}."
        else:
            text = " ".join(words).capitalize() + "."
            truth["words"].extend(w.strip(".,") for w in words if len(w) > 5)
        draw.text((220, y), text, font=font, fill=25)
        y += 130
    img = img.rotate(rng.uniform(-0.6, 0.6), resample=Image.BICUBIC, fillcolor=250)
    noise = Image.effect_noise((width, height), 10)
    img = Image.blend(img, noise, 0.06).filter(ImageFilter.GaussianBlur(0.6))
    buf = io.BytesIO()
    img.save(buf, format="JPEG", quality=80, dpi=(300, 300))
    return buf.getvalue()


def main():
    out, truth_path = sys.argv[1], sys.argv[2]
    pages = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    rng = random.Random(31)
    truth = {"names": [], "ibans": [], "words": []}
    jpegs = [page(rng, i, truth) for i in range(pages)]
    layout = img2pdf.get_layout_fun((img2pdf.in_to_pt(8.27), img2pdf.in_to_pt(11.69)))
    with open(out, "wb") as f:
        f.write(img2pdf.convert(jpegs, layout_fun=layout))
    truth["names"] = sorted(set(truth["names"]))
    truth["ibans"] = sorted(set(truth["ibans"]))
    truth["words"] = sorted(set(truth["words"]))
    with open(truth_path, "w") as f:
        json.dump(truth, f, indent=1)


if __name__ == "__main__":
    main()
