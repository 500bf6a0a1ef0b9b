#!/usr/bin/python3
"""Renders the page pictures the recognition tests read, with the true ink box of every value.

Usage: render_pages.py OUTPUT_FOLDER         the test pictures
       render_pages.py --bench OUTPUT_FOLDER the benchmark's full A4 scans at 300 dpi

Writes PNG and JPEG files and truth.json (boxes normalised to each picture, origin top left).
Everything is drawn here from fixed text with DejaVu Sans, so runs give the same pictures.
"""
import io
import json
import os
import random
import subprocess
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"

# Lines of the test page; the values in braces are the truth the tests look for.
PAGE = [
    "Client record",
    "Email: {email}",
    "Phone: {phone}",
    "Please write to {email2} about the claim.",
    "Card on file {card} was declined.",
    "IBAN: {iban}",
]
VALUES = {
    "email": "jane.doe@example.com",
    "phone": "+44 20 7946 0958",
    "email2": "maria.rossi@example.org",
    "card": "4111 1111 1111 1111",
    "iban": "GB82 WEST 1234 5698 7654 32",
}
LABELLED = {"email", "phone", "iban"}


def render_page(dpi, ink=0, paper=255, extra_lines=()):
    pt = 11
    size = round(pt * dpi / 72)
    font = ImageFont.truetype(FONT, size)
    margin = round(0.4 * dpi)
    line_height = round(size * 1.6)
    lines = PAGE + list(extra_lines)
    width = round(5.2 * dpi)
    height = margin * 2 + line_height * len(lines)
    page = Image.new("L", (width, height), paper)
    draw = ImageDraw.Draw(page)
    masks = {}
    for i, template in enumerate(lines):
        y = margin + i * line_height
        x = margin
        # Draw the line piece by piece so each value's ink can be masked on its own.
        parts = []
        rest = template
        while "{" in rest:
            before, _, after = rest.partition("{")
            key, _, rest = after.partition("}")
            parts.append((before, None))
            parts.append((VALUES[key], key))
        parts.append((rest, None))
        text = "".join(p for p, _ in parts)
        draw.text((x, y), text, font=font, fill=ink)
        offset = 0
        for piece, key in parts:
            if key:
                mask = Image.new("L", (width, height), 0)
                prefix = text[:offset]
                px = x + draw.textlength(prefix, font=font)
                ImageDraw.Draw(mask).text((px, y), piece, font=font, fill=255)
                masks[key] = mask
            offset += len(piece)
    return page, masks


def box_of(mask, threshold=64):
    bw = mask.point(lambda v: 255 if v >= threshold else 0)
    b = bw.getbbox()
    w, h = mask.size
    return [b[0] / w, b[1] / h, (b[2] - b[0]) / w, (b[3] - b[1]) / h]


def smudge_line(draw, x, y, size, count, rnd):
    # Blots of glyph size in a row: ink seen as a line that no reading can claim.
    for k in range(count):
        cx = x + k * size * 0.75
        points = [(cx + rnd.uniform(0, size * 0.55), y + rnd.uniform(size * 0.1, size)) for _ in range(7)]
        draw.polygon(points, fill=0)


def main(out):
    os.makedirs(out, exist_ok=True)
    truth = {}
    rnd = random.Random(7)
    for dpi in (200, 300):
        variants = {
            "clean": lambda p: p,
            "skew": lambda p: p.rotate(2, resample=Image.BICUBIC, expand=False, fillcolor=255),
            "noise": lambda p: noisy(p, rnd),
            "lowcontrast": None,
        }
        for name, transform in variants.items():
            if name == "lowcontrast":
                page, masks = render_page(dpi, ink=110, paper=185)
            else:
                page, masks = render_page(dpi)
                page = transform(page)
                if name == "skew":
                    masks = {k: m.rotate(2, resample=Image.BICUBIC, expand=False, fillcolor=0) for k, m in masks.items()}
            file = f"page-{dpi}-{name}.png"
            page.save(os.path.join(out, file))
            truth[file] = {k: {"box": box_of(m), "text": VALUES[k], "labelled": k in LABELLED} for k, m in masks.items()}
            # The ink of each value, for the fill test.
            if dpi == 200 and name == "clean":
                for k, m in masks.items():
                    m.point(lambda v: 255 if v >= 32 else 0).save(os.path.join(out, f"ink-{k}.png"))

    # A short line of text above a row of smudges.
    dpi = 200
    size = round(11 * dpi / 72)
    font = ImageFont.truetype(FONT, size)
    img = Image.new("L", (round(4 * dpi), round(1.4 * dpi)), 255)
    d = ImageDraw.Draw(img)
    d.text((60, 40), "Signed by the applicant below", font=font, fill=0)
    blots = Image.new("L", img.size, 255)
    smudge_line(ImageDraw.Draw(blots), 60, 40 + size * 3, size, 14, rnd)
    img.paste(0, mask=blots.point(lambda v: 255 - v))
    img.save(os.path.join(out, "smudge.png"))
    truth["smudge.png"] = {"smudge": {"box": box_of(blots.point(lambda v: 255 - v))}}

    # Codes: a QR code holding a URL and an EAN-13 barcode, side by side on a small page.
    import qrcode
    qr = qrcode.QRCode(box_size=6, border=4)
    qr.add_data("https://example.com/patient/123456")
    qr.make()
    qr_img = qr.make_image(fill_color="black", back_color="white").convert("L")
    ean_path = os.path.join(out, "ean13.png")
    subprocess.run(["zint", "-b", "13", "-d", "400638133393", "--scale=3", "-o", ean_path], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ean = Image.open(ean_path).convert("L")
    codes = Image.new("L", (qr_img.width + ean.width + 120, max(qr_img.height, ean.height) + 80), 255)
    codes.paste(qr_img, (40, 40))
    codes.paste(ean, (qr_img.width + 80, 40))
    codes.save(os.path.join(out, "codes.png"))
    truth["codes.png"] = {
        "qr": {"box": [40 / codes.width, 40 / codes.height, qr_img.width / codes.width, qr_img.height / codes.height],
               "text": "https://example.com/patient/123456"},
        "ean": {"box": [(qr_img.width + 80) / codes.width, 40 / codes.height, ean.width / codes.width,
                        ean.height / codes.height]},
    }

    # A photo taken on its side: stored turned, with EXIF orientation 6 (turn 90° clockwise to view).
    dpi = 200
    size = round(14 * dpi / 72)
    font = ImageFont.truetype(FONT, size)
    upright = Image.new("L", (round(4.5 * dpi), round(1.2 * dpi)), 255)
    ImageDraw.Draw(upright).text((50, 60), "Contact: anna.berg@example.net", font=font, fill=0)
    stored = upright.rotate(90, expand=True).convert("RGB")
    exif = Image.Exif()
    exif[0x0112] = 6
    stored.save(os.path.join(out, "orientation6.jpg"), quality=92, exif=exif.tobytes())

    # Damaged pictures: a header promising 100,000 × 100,000 pixels, a cut-off JPEG, noise.
    clean = io.BytesIO()
    upright.save(clean, format="PNG")
    data = bytearray(clean.getvalue())
    import struct
    import zlib
    ihdr = struct.pack(">IIBBBBB", 100000, 100000, 8, 0, 0, 0, 0)
    data[8:33] = struct.pack(">I", 13) + b"IHDR" + ihdr + struct.pack(">I", zlib.crc32(b"IHDR" + ihdr))
    open(os.path.join(out, "huge.png"), "wb").write(data)
    jpeg = open(os.path.join(out, "orientation6.jpg"), "rb").read()
    huge_jpeg = bytearray(jpeg)
    sof = huge_jpeg.find(b"\xff\xc0")
    huge_jpeg[sof + 5:sof + 9] = struct.pack(">HH", 65000, 65000)
    open(os.path.join(out, "huge.jpg"), "wb").write(huge_jpeg)
    open(os.path.join(out, "truncated.jpg"), "wb").write(jpeg[: len(jpeg) // 2])
    open(os.path.join(out, "truncated.png"), "wb").write(clean.getvalue()[: len(clean.getvalue()) // 2])
    open(os.path.join(out, "corrupt.png"), "wb").write(b"\x89PNG\r\n\x1a\n" + bytes(rnd.getrandbits(8) for _ in range(400)))

    with open(os.path.join(out, "truth.json"), "w") as f:
        json.dump(truth, f, indent=1, sort_keys=True)


def noisy(page, rnd):
    px = page.load()
    w, h = page.size
    for _ in range(w * h // 150):
        x, y = rnd.randrange(w), rnd.randrange(h)
        px[x, y] = rnd.choice((0, 90, 255))
    return page.filter(ImageFilter.GaussianBlur(0.6))


BENCH_TEXT = [
    "Ref. {n:04d}  Client: Jane Example, 12 Harbour Road, Bristol BS1 4DJ",
    "Email jane.doe{n}@example.com, phone +44 20 7946 {n:04d}, born 14/03/1981.",
    "The claimant's account GB82 WEST 1234 5698 7654 32 was credited on 2 May.",
    "Card 4111 1111 1111 1111 was declined; see the letter of 3 June for details.",
    "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod.",
]


def bench(out):
    os.makedirs(out, exist_ok=True)
    rnd = random.Random(11)
    dpi = 300
    font = ImageFont.truetype(FONT, round(11 * dpi / 72))
    for name in ("clean", "noise", "skew"):
        page = Image.new("L", (2480, 3508), 255)
        d = ImageDraw.Draw(page)
        y = 300
        n = 0
        while y < 3508 - 400:
            d.text((250, y), BENCH_TEXT[n % len(BENCH_TEXT)].format(n=n), font=font, fill=0)
            y += round(font.size * 1.7)
            n += 1
        if name == "noise":
            page = noisy(page, rnd)
        elif name == "skew":
            page = page.rotate(2, resample=Image.BICUBIC, expand=False, fillcolor=255)
        page.save(os.path.join(out, f"bench-300-{name}.png"))


if __name__ == "__main__":
    if sys.argv[1] == "--bench":
        bench(sys.argv[2])
    else:
        main(sys.argv[1])
