#!/usr/bin/python3
"""Three-page letters whose values come back on every page, for the checks of a whole document.

Usage: make-letters.py OUT-FOLDER

Writes into OUT-FOLDER (every name, number and address invented):

  letter-born.pdf    three A4 pages with a text layer
  letter-scan.pdf    the same pages as 200-dpi pictures only, so their text must be read from pixels
  letter-sizes.pdf   born digital, pages of three sizes (A4, Letter, A5)
  letter-turned.pdf  born digital, its second page turned a quarter (/Rotate 90)
  scan-turned.pdf    as letter-scan.pdf, its second page's picture lying on its side

Each page carries the same reference line with the client's name (particles and initials), a
"Page N of 3" footer, and body text in which the particles stand as ordinary words; the values
change places from page to page, so a box on one page lies where other text stands on another.
truth.json lists the values that must not be readable in an export."""
import io
import json
import os
import sys

import fitz
from PIL import Image

FONT = "helv"
SIZE = 11
LEAD = 19

CLIENT = "J.P. van der Berg"
CLIENT_FULL = "Johannes van der Berg"
PARTNER = "A. de Jong-Visser"
EMAIL = "jp.vanderberg@example.nl"
SITE = "www.vanderberg-advies.nl"
IBAN = "NL91 ABNA 0417 1643 00"
PHONE = "+31 20 794 6012"
STREET = "Keizersgracht 418"
NOTARY = "van Dam"

VALUES = [CLIENT_FULL, "van der Berg", PARTNER, EMAIL, IBAN, PHONE, "Berg", "Jong-Visser", NOTARY]

PAGES = [
    [
        "Dear Mr {client},",
        "",
        "Thank you for your letter of 3 March. The file of {client_full} was",
        "sent to the office of the notary van Dam, who works with the bank.",
        "Your account {iban} will be charged once the deed is signed.",
        "The house at {street} stays in the name of {partner}.",
        "Questions go to {email} or to {phone} on weekdays.",
        "More on the plans of the firm stands at {site}.",
        "",
        "The river the van crossed was the Amstel, not the one of the other side.",
    ],
    [
        "Account {iban}",
        "",
        "As agreed, {partner} keeps the garden and the shed.",
        "The notary will write to {client_full} once the papers of der Wal are in.",
        "Any mail from the bank goes to {email}.",
        "We will call {phone} to set the date of the signing.",
        "",
        "The meeting of the van owners was moved to the end of the month.",
    ],
    [
        "Phone {phone}   Mail {email}",
        "",
        "In short: {client_full} and {partner} sign on 12 April.",
        "Bring a passport; the account {iban} must be in credit.",
        "The firm can be found at {site} and at {street}.",
        "",
        "Kind regards,",
        "the office of de Wit and van Dam",
    ],
]


def fill(line):
    return line.format(client=CLIENT, client_full=CLIENT_FULL, partner=PARTNER, email=EMAIL, site=SITE,
                       iban=IBAN, phone=PHONE, street=STREET)


def draw(page, number, count, offset):
    x, y = 56, 60
    page.insert_text((x, y), f"Our reference: 2024/117 - Mr {CLIENT}", fontname=FONT, fontsize=SIZE)
    y += 2 * LEAD + offset
    for line in PAGES[number]:
        if line:
            page.insert_text((x, y), fill(line), fontname=FONT, fontsize=SIZE)
        y += LEAD
    page.insert_text((x, page.rect.height - 40), f"Page {number + 1} of {count} - file of {CLIENT}",
                     fontname=FONT, fontsize=9)


def born(sizes, rotate=None):
    doc = fitz.open()
    for i, size in enumerate(sizes):
        page = doc.new_page(width=size[0], height=size[1])
        draw(page, i, len(sizes), offset=40 * i)
        if rotate and i in rotate:
            page.set_rotation(rotate[i])
    return doc


def scanned(source, turn=None):
    out = fitz.open()
    for i, page in enumerate(source):
        pix = page.get_pixmap(dpi=200, colorspace=fitz.csGRAY)
        if turn and i in turn:
            # The picture itself lies on its side: the scanner was fed the page turned.
            image = Image.open(io.BytesIO(pix.tobytes("png"))).rotate(-90, expand=True)
            buf = io.BytesIO()
            image.save(buf, format="PNG")
            target = out.new_page(width=page.rect.height, height=page.rect.width)
            target.insert_image(target.rect, stream=buf.getvalue())
            continue
        target = out.new_page(width=page.rect.width, height=page.rect.height)
        target.insert_image(target.rect, stream=pix.tobytes("png"))
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    a4 = (595, 842)
    letter = (612, 792)
    a5 = (420, 595)
    files = {}
    doc = born([a4, a4, a4])
    doc.save(os.path.join(folder, "letter-born.pdf"), deflate=True)
    scanned(doc).save(os.path.join(folder, "letter-scan.pdf"), deflate=True)
    scanned(doc, turn={1}).save(os.path.join(folder, "scan-turned.pdf"), deflate=True)
    born([a4, letter, a5]).save(os.path.join(folder, "letter-sizes.pdf"), deflate=True)
    born([a4, a4, a4], rotate={1: 90}).save(os.path.join(folder, "letter-turned.pdf"), deflate=True)
    for name in ["letter-born", "letter-scan", "scan-turned", "letter-sizes", "letter-turned"]:
        files[name + ".pdf"] = {"pages": 3, "values": VALUES}
    with open(os.path.join(folder, "truth.json"), "w") as f:
        json.dump(files, f, indent=1)


if __name__ == "__main__":
    main()
