#!/usr/bin/python3
"""PDFs whose text reads in every orientation, for the checks of rotated text.

Usage: make-rotated.py OUT-FOLDER

Writes one single-page PDF per orientation into OUT-FOLDER, each holding its own name, IBAN (in
groups of four), phone number and e-mail address, so that no value can be found on one page and
spread to another:

  rotate-0.pdf ... rotate-270.pdf  upright content on a page with /Rotate 0, 90, 180 or 270
  turned-left.pdf                  content drawn turned 90° anticlockwise (reads bottom to top)
  turned-right.pdf                 content drawn turned 90° clockwise (reads top to bottom)
  mixed.pdf                        one page holding upright, bottom-to-top, top-to-bottom and
                                   upside-down lines
  angled.pdf                       content drawn at 30°

Each has a twin "scan-<name>.pdf" that holds only a 200-dpi picture of the page as displayed, so
that the text must be read from pixels. truth.json lists every file with its values."""
import json
import os
import sys

import fitz

FONT = "helv"
SIZE = 12
LEAD = 22

# Values per file: (name, IBAN, phone, e-mail). Every IBAN carries valid check digits and every
# phone number is a valid international number.
VALUES = {
    "rotate-0": ("Maria Jansen", "DE89370400440532013000", "+44 20 7946 0958", "maria.jansen@example.org"),
    "rotate-90": ("Pieter de Vries", "GB82WEST12345698765432", "+31 20 794 6012", "p.devries@example.net"),
    "rotate-180": ("Anna Bakker", "NL91ABNA0417164300", "+49 30 12345678", "anna.bakker@example.com"),
    "rotate-270": ("Willem Visser", "FR1420041010050500013M02606", "+33 1 42 68 53 00", "willem.visser@example.org"),
    "turned-left": ("Sophie Smit", "BE68539007547034", "+31 6 1234 5678", "sophie.smit@example.net"),
    "turned-right": ("Lucas Meijer", "ES9121000418450200051332", "+49 89 2180 3456", "lucas.meijer@example.com"),
    "mixed": ("Emma Bos", "IT60X0542811101000000123456", "+44 20 7946 0321", "emma.bos@example.org"),
    "angled": ("Daan Mulder", "AT611904300234573201", "+31 20 794 6455", "daan.mulder@example.net"),
}


def grouped(iban):
    return " ".join(iban[i:i + 4] for i in range(0, len(iban), 4))


def lines_of(values):
    name, iban, phone, email = values
    # The name comes twice, its second time in a sentence of its own, so that the check can be
    # shown to catch that occurrence left unboxed.
    return [
        "Payment confirmation",
        f"Account holder: {name}",
        f"IBAN {grouped(iban)}",
        f"The transfer was confirmed by {name}.",
        f"Phone {phone}",
        f"E-mail {email}",
    ]


def write_lines(page, lines, origin, rotate):
    """Lines of text whose baseline starts at `origin`, turned by `rotate` degrees anticlockwise
    (0, 90, 180 or 270); each following line lies below the one before, as the text sees it."""
    x, y = origin
    # The direction "down" takes on the page for each turn (page coordinates, y downwards).
    down = {0: (0, LEAD), 90: (LEAD, 0), 180: (0, -LEAD), 270: (-LEAD, 0)}[rotate]
    for k, text in enumerate(lines):
        page.insert_text((x + k * down[0], y + k * down[1]), text, fontname=FONT, fontsize=SIZE, rotate=rotate)


def upright(doc, values, rotation):
    page = doc.new_page(width=595, height=842)
    write_lines(page, lines_of(values), (72, 120), 0)
    page.set_rotation(rotation)


def turned(doc, values, rotate):
    page = doc.new_page(width=595, height=842)
    if rotate == 90:  # reads bottom to top; the lines follow one another to the right
        write_lines(page, lines_of(values), (120, 760), 90)
    else:  # reads top to bottom; the lines follow one another to the left
        write_lines(page, lines_of(values), (475, 80), 270)


def mixed(doc, values):
    page = doc.new_page(width=595, height=842)
    name, iban, phone, email = values
    write_lines(page, ["Payment confirmation", f"Account holder: {name}"], (150, 90), 0)
    write_lines(page, [f"IBAN {grouped(iban)}"], (110, 760), 90)
    write_lines(page, [f"Phone {phone}"], (500, 260), 270)
    write_lines(page, [f"E-mail {email}"], (470, 780), 180)
    write_lines(page, [f"The transfer was confirmed by {name}."], (150, 420), 0)


def angled(doc, values):
    page = doc.new_page(width=595, height=842)
    start = fitz.Point(90, 560)
    for k, text in enumerate(lines_of(values)):
        # Each line starts further down the page and rises at 30°.
        point = start + (0, k * LEAD * 1.4)
        page.insert_text(point, text, fontname=FONT, fontsize=SIZE, morph=(point, fitz.Matrix(30)))


def scan_of(path, target):
    """The page as displayed, as one picture at 200 dpi on a page of the displayed size."""
    source = fitz.open(path)
    out = fitz.open()
    for page in source:
        picture = page.get_pixmap(dpi=200, colorspace=fitz.csGRAY)
        rect = page.rect  # the displayed size
        blank = out.new_page(width=rect.width, height=rect.height)
        blank.insert_image(blank.rect, pixmap=picture)
    out.save(target, garbage=4, deflate=True)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    truth = {}
    makers = {
        "rotate-0": lambda d, v: upright(d, v, 0),
        "rotate-90": lambda d, v: upright(d, v, 90),
        "rotate-180": lambda d, v: upright(d, v, 180),
        "rotate-270": lambda d, v: upright(d, v, 270),
        "turned-left": lambda d, v: turned(d, v, 90),
        "turned-right": lambda d, v: turned(d, v, 270),
        "mixed": mixed,
        "angled": angled,
    }
    for name, make in makers.items():
        values = VALUES[name]
        doc = fitz.open()
        make(doc, values)
        path = os.path.join(folder, name + ".pdf")
        doc.save(path, garbage=4, deflate=True)
        scan_of(path, os.path.join(folder, "scan-" + name + ".pdf"))
        person, iban, phone, email = values
        truth[name] = {"name": person, "iban": iban, "ibanPrinted": grouped(iban), "phone": phone, "email": email}
    with open(os.path.join(folder, "truth.json"), "w") as f:
        json.dump(truth, f, indent=1)


if __name__ == "__main__":
    main()
