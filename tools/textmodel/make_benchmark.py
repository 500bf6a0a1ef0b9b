#!/usr/bin/python3
"""Generates the entity benchmark: rendered pages, their layout and the hand-marking stand-in.

    /usr/bin/python3 tools/textmodel/make_benchmark.py OUTDIR [--pages N]

For each language OUTDIR/<lang>/ holds page-NNN.png (the page drawn in a monospaced font),
page-NNN.png.layout.json (each line's text and box: what a perfect reading of the page gives)
and groundtruth.json (the benchmark's format: category and box of every person, organisation,
place and address on the page, in page coordinates, origin top left).
Pages are built only from bench_templates.py plus neutral filler lines, never from the training
templates, and use other Faker seeds than training.
"""
import argparse
import json
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import textgen  # noqa: E402
from bench_templates import TEMPLATES  # noqa: E402

CATEGORY = {0: "personal_name", 1: "organisation_name", 2: "location_name", 3: "postal_address"}
FILLER = {
    "en": ["The matter is adjourned.", "Please reply within fourteen days.", "All amounts are stated in euros."],
    "nl": ["De zaak wordt aangehouden.", "Graag binnen veertien dagen reageren.", "Alle bedragen zijn in euro."],
    "de": ["Die Sache wird vertagt.", "Bitte antworten Sie binnen vierzehn Tagen.", "Alle Beträge in Euro."],
    "fr": ["L'affaire est renvoyée.", "Merci de répondre sous quinze jours.", "Montants exprimés en euros."],
    "es": ["El asunto queda aplazado.", "Responda en un plazo de catorce días.", "Importes en euros."],
    "it": ["La causa è rinviata.", "Si prega di rispondere entro quindici giorni.", "Importi in euro."],
}
COLUMNS = 90
LEFT, TOP, CHAR_W, LINE_H, STEP = 0.05, 0.05, 0.9 / COLUMNS, 0.02, 0.03
W, H = 1240, 1754


def page(lang, filler, rng):
    lines = []
    while len(lines) < 26:
        if rng.random() < 0.7:
            text, spans = textgen.fill(rng.choice(TEMPLATES[lang]), filler)
        else:
            text, spans = rng.choice(FILLER[lang]), []
        if "\n" in text or len(text) > COLUMNS:
            continue
        lines.append((text, spans))
    return lines


def render(path, lines):
    try:
        from PIL import Image, ImageDraw, ImageFont
    except ImportError:
        return
    img = Image.new("L", (W, H), 255)
    draw = ImageDraw.Draw(img)
    size = int(CHAR_W * W / 0.6)
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", size)
    for i, (text, _) in enumerate(lines):
        draw.text((LEFT * W, (TOP + i * STEP) * H), text, fill=0, font=font)
    img.save(path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--pages", type=int, default=12)
    args = ap.parse_args()
    for li, lang in enumerate(TEMPLATES):
        folder = os.path.join(args.out, lang)
        os.makedirs(folder, exist_ok=True)
        filler = textgen.Filler(lang, 900000 + li)
        rng = random.Random(77 + li)
        truth = []
        for n in range(args.pages):
            name = f"page-{n:03d}.png"
            lines = page(lang, filler, rng)
            layout, annotations = [], []
            for i, (text, spans) in enumerate(lines):
                y = TOP + i * STEP
                layout.append({"text": text, "bounds": {"x": LEFT, "y": y, "width": len(text) * CHAR_W, "height": LINE_H}})
                for label, s, e in spans:
                    if label in CATEGORY:
                        annotations.append({"category": CATEGORY[label], "bounds": {
                            "x": LEFT + s * CHAR_W, "y": y, "width": (e - s) * CHAR_W, "height": LINE_H}})
            render(os.path.join(folder, name), lines)
            with open(os.path.join(folder, name + ".layout.json"), "w", encoding="utf-8") as f:
                json.dump(layout, f, ensure_ascii=False)
            truth.append({"imageName": name, "annotations": annotations})
        with open(os.path.join(folder, "groundtruth.json"), "w", encoding="utf-8") as f:
            json.dump(truth, f, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
