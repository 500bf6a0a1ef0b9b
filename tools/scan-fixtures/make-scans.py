#!/usr/bin/python3
"""Picture-only PDFs made the way scanners and phones make them, for the checks of text that
recognition reads poorly: pages skewed a few degrees either way, pages fed sideways or upside
down, a stamp or a handwritten-style line set at a steep slant, and a noisy low-resolution page.

Usage: make-scans.py OUT-FOLDER [--seed N] [--count N] [--png]

Writes COUNT single-page PDFs (default 8, one of each kind, then the kinds again) into OUT-FOLDER,
each one grey picture of a letter page and nothing else, and truth.json listing every file with
its kind, the angles its text is set at and its values. Every value is invented and made from the
seed: a person's name, an IBAN with valid check digits (printed in groups of four), an e-mail
address and a phone number; no two pages share a value, so none can be found on one page and
spread to another. The same seed gives the same pages. --png writes each page's picture beside its
PDF as well, for tests that read pictures.

Kinds:
  skew-left, skew-right   the whole page turned 1-4 degrees anticlockwise / clockwise
  turned-90/180/270       the whole page turned a quarter, half or three quarters turn
  stamp                   an upright letter with a stamp line holding an IBAN at 20-35 degrees
  handwritten             an upright letter with a slanted note line holding a phone number
                          and an e-mail address at -20 to -35 degrees
  noisy                   an upright letter at 150 dpi with heavy paper noise and blur"""
import io
import json
import os
import random
import sys

import img2pdf
from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
KINDS = ["skew-left", "skew-right", "turned-90", "turned-180", "turned-270", "stamp", "handwritten", "noisy"]

GIVEN = ["Marloes", "Teun", "Ineke", "Joost", "Femke", "Ruben", "Lieke", "Bram", "Noor", "Stijn", "Fleur",
         "Jesse", "Maud", "Thijs", "Roos", "Sander", "Esmee", "Niels", "Ilse", "Gijs", "Karlijn", "Wouter"]
FAMILY = ["Hoekstra", "Brouwer", "Dijkman", "Kuipers", "Postma", "Verbeek", "Schouten", "Wolters", "Kramer",
          "Timmerman", "Groenveld", "Veenstra", "Lammers", "Hendriks", "Zwartjes", "Oosterhuis", "Prins",
          "Riemersma", "Bosman", "Haverkamp", "Koopmans", "Terpstra"]
BANKS = {"NL": ("ABNA", 10), "DE": ("", 18), "BE": ("", 12), "FR": ("", 23)}
FILLER = ("We confirm receipt of your letter and the documents enclosed with it. The amount will be "
          "transferred within ten working days after the contract has been signed by both parties. "
          "Please keep this confirmation for your own records and contact our office with any "
          "question about the payment or the schedule agreed upon").split()


def iban(rng):
    country = rng.choice(sorted(BANKS))
    bank, digits = BANKS[country]
    bban = bank + "".join(rng.choice("0123456789") for _ in range(digits))
    numeric = "".join(str(int(c, 36)) for c in bban + country + "00")
    return f"{country}{98 - int(numeric) % 97:02d}{bban}"


def grouped(value):
    return " ".join(value[i:i + 4] for i in range(0, len(value), 4))


def phone(rng):
    # Dutch mobile and Amsterdam numbers of the form the phone detectors accept.
    if rng.random() < 0.5:
        return "+31 6 " + "".join(rng.choice("123456789") for _ in range(1)) + "".join(
            rng.choice("0123456789") for _ in range(3)) + " " + "".join(rng.choice("0123456789") for _ in range(4))
    return "+31 20 " + "".join(rng.choice("123456789") for _ in range(1)) + "".join(
        rng.choice("0123456789") for _ in range(2)) + " " + "".join(rng.choice("0123456789") for _ in range(4))


def values(rng, used):
    while True:
        name = f"{rng.choice(GIVEN)} {rng.choice(FAMILY)}"
        if name not in used:
            used.add(name)
            break
    given, family = name.split()
    domain = rng.choice(["example.org", "example.net", "example.com"])
    return {"name": name, "iban": iban(rng), "phone": phone(rng),
            "email": f"{given.lower()}.{family.lower()}{rng.randint(10, 99)}@{domain}"}


def letter(v, dpi=300, lines=("name", "iban", "phone", "email"), filler_rng=None):
    """An upright A4 letter page at `dpi` holding the values named in `lines`."""
    scale = dpi / 300
    width, height = int(2480 * scale), int(3508 * scale)
    img = Image.new("L", (width, height), 250)
    draw = ImageDraw.Draw(img)
    font = ImageFont.truetype(FONT, int(44 * scale))
    title = ImageFont.truetype(FONT_BOLD, int(60 * scale))
    x, y = int(220 * scale), int(260 * scale)
    draw.text((x, y), "Payment confirmation", font=title, fill=20)
    y += int(170 * scale)
    text = {
        "name": f"Account holder: {v['name']}",
        "iban": f"IBAN: {grouped(v['iban'])}",
        "phone": f"Telephone: {v['phone']}",
        "email": f"E-mail: {v['email']}",
    }
    body = []
    rng = filler_rng or random.Random(0)
    for _ in range(3):
        words = [rng.choice(FILLER) for _ in range(rng.randint(7, 9))]
        body.append(" ".join(words).capitalize() + ".")
    for k, line in enumerate(body[:1] + [text[n] for n in lines] + body[1:]):
        draw.text((x, y), line, font=font, fill=25)
        y += int(120 * scale)
    return img


def slanted_line(img, text, degrees, centre, size, bold=True, fill=40):
    """Draws `text` at `degrees` anticlockwise with its middle at `centre`."""
    font = ImageFont.truetype(FONT_BOLD if bold else FONT, size)
    left, top, right, bottom = font.getbbox(text)
    pad = size // 2
    band = Image.new("L", (right - left + 2 * pad, bottom - top + 2 * pad), 0)
    ImageDraw.Draw(band).text((pad - left, pad - top), text, font=font, fill=255)
    band = band.rotate(degrees, resample=Image.BICUBIC, expand=True, fillcolor=0)
    ink = Image.new("L", band.size, fill)
    img.paste(ink, (centre[0] - band.width // 2, centre[1] - band.height // 2), band)


def finished(img, rng, noise=6, blur=0.5):
    img = Image.blend(img, Image.effect_noise(img.size, 12 + noise * 4).point(lambda p: min(255, p + 60)),
                      noise / 100).filter(ImageFilter.GaussianBlur(blur))
    return img


def page(kind, rng, used):
    v = values(rng, used)
    angles = []
    dpi = 300
    if kind.startswith("skew"):
        degrees = rng.uniform(1.0, 4.0) * (1 if kind == "skew-left" else -1)
        img = letter(v, filler_rng=rng).rotate(degrees, resample=Image.BICUBIC, expand=True, fillcolor=250)
        angles.append(round(degrees, 2))
    elif kind.startswith("turned"):
        turn = int(kind.split("-")[1])
        # A small skew on top, as a page fed by hand is never quite straight.
        degrees = rng.uniform(-0.8, 0.8)
        img = letter(v, filler_rng=rng).rotate(degrees, resample=Image.BICUBIC, fillcolor=250)
        img = img.rotate(turn, expand=True)
    elif kind == "stamp":
        degrees = rng.uniform(20, 35) * rng.choice([1, -1])
        img = letter(v, lines=("name", "phone", "email"), filler_rng=rng)
        slanted_line(img, f"PAID  IBAN {grouped(v['iban'])}", degrees, (1300, 2500), 52, fill=60)
        angles.append(round(degrees, 2))
    elif kind == "handwritten":
        degrees = -rng.uniform(20, 35) * rng.choice([1, -1])
        img = letter(v, lines=("name", "iban"), filler_rng=rng)
        slanted_line(img, f"call {v['phone']}", degrees, (1250, 2350), 50, bold=False, fill=30)
        slanted_line(img, f"mail {v['email']}", degrees, (1250, 2850), 50, bold=False, fill=30)
        angles.append(round(degrees, 2))
    else:  # noisy
        dpi = 150
        img = letter(v, dpi=150, filler_rng=rng)
        img = img.rotate(rng.uniform(-0.7, 0.7), resample=Image.BICUBIC, fillcolor=250)
        img = finished(img, rng, noise=14, blur=0.7)
        return img, dpi, v, angles
    return finished(img, rng), dpi, v, angles


def write_pdf(img, dpi, path):
    buffer = io.BytesIO()
    img.save(buffer, format="JPEG", quality=85, dpi=(dpi, dpi))
    with open(path, "wb") as f:
        f.write(img2pdf.convert(buffer.getvalue(), layout_fun=img2pdf.get_fixed_dpi_layout_fun((dpi, dpi))))


def main():
    args = sys.argv[1:]
    seed, count = 1, len(KINDS)
    if "--seed" in args:
        seed = int(args[args.index("--seed") + 1])
    if "--count" in args:
        count = int(args[args.index("--count") + 1])
    folder = args[0]
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(seed)
    used = set()
    truth = {}
    for k in range(count):
        kind = KINDS[k % len(KINDS)]
        img, dpi, v, angles = page(kind, rng, used)
        name = f"{k:03d}-{kind}"
        write_pdf(img, dpi, os.path.join(folder, name + ".pdf"))
        if "--png" in args:
            img.save(os.path.join(folder, name + ".png"))
        truth[name] = dict(v, kind=kind, angles=angles, ibanPrinted=grouped(v["iban"]))
    with open(os.path.join(folder, "truth.json"), "w") as f:
        json.dump(truth, f, indent=1)


if __name__ == "__main__":
    main()
