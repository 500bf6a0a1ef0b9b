#!/usr/bin/python3
"""Writes the intake fixtures into a folder: rotated and cropped pages, a PDF that hides things,
refusal cases and a three-page scan. Every file is made by a real PDF or image tool.

    make-fixtures.py OUTDIR
"""
import io
import os
import struct
import subprocess
import sys
import zlib

import fitz
import pikepdf

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def path(name):
    return os.path.join(out, name)


WORDS = [("Invoice", 72, 100), ("Alice", 72, 140), ("Smith-Jones", 140, 140), ("IBAN", 72, 180),
         ("GB82WEST12345698765432", 120, 180), ("résumé", 300, 300), ("naïve", 400, 700)]


def rotated(rotation, crop):
    doc = fitz.open()
    page = doc.new_page(width=595.28, height=841.89)
    for text, x, y in WORDS:
        page.insert_text((x, y), text, fontsize=14)
    if crop:
        page.set_cropbox(fitz.Rect(36, 50, 560, 800))
    page.set_rotation(rotation)
    doc.save(path(f"rotate-{rotation}{'-crop' if crop else ''}.pdf"))


for r in (0, 90, 180, 270):
    rotated(r, False)
    rotated(r, True)


def scanned_image(lines, dpi=300):
    """A page of text drawn at `dpi` and returned as PNG bytes (a stand-in for a scanner)."""
    doc = fitz.open()
    page = doc.new_page(width=595.28, height=841.89)
    y = 120
    for line in lines:
        page.insert_text((72, y), line, fontsize=16, fontname="helv")
        y += 40
    pix = page.get_pixmap(dpi=dpi, colorspace=fitz.csGRAY)
    return pix.tobytes("png")


# A born-digital PDF with a native-resolution image: one 2550-pixel-wide scan over a letter page.
def image_page():
    doc = fitz.open()
    page = doc.new_page(width=612, height=792)
    pix = fitz.Pixmap(fitz.csGRAY, fitz.IRect(0, 0, 2550, 100), False)
    pix.clear_with(200)
    page.insert_image(fitz.Rect(0, 0, 612, 24), pixmap=pix)
    page.insert_text((72, 200), "Native resolution page", fontsize=12)
    doc.save(path("native-300.pdf"))


image_page()

# Three-page scan: e-mail and IBAN on page 1, the surname alone on page 3.
pages = [
    ["Contract between the parties", "Contact: alice.smith@example.com", "IBAN GB82 WEST 1234 5698 7654 32",
     "Signed by Alice Smithson"],
    ["Terms and conditions apply", "Payment within thirty days"],
    ["Witness statement", "Smithson"],
]
pngs = []
for i, lines in enumerate(pages):
    p = path(f"scan-{i + 1}.png")
    with open(p, "wb") as f:
        f.write(scanned_image(lines))
    pngs.append(p)
subprocess.run(["img2pdf", "--output", path("scan-3pages.pdf")] + pngs, check=True)

# Hidden content: info keys, XMP, nested attachments, fields with values, OFF layers,
# annotations, invisible text, JavaScript on a field, crop box, then two incremental saves.
doc = fitz.open()
for n in range(2):
    page = doc.new_page(width=595, height=842)
    page.insert_text((72, 100), f"Visible page {n + 1}", fontsize=12)
doc.set_metadata({"author": "Alice Smith", "title": "Hidden things", "subject": "x"})
doc.save(path("hidden-base.pdf"))
doc.close()

with pikepdf.open(path("hidden-base.pdf")) as pdf:
    # Invisible text on page 1: "3 Tr" twice, "0 Tr" once, and "3Tr" (not an operator).
    content = b"BT /F1 12 Tf 3 Tr 72 300 Td (hidden one) Tj 0 Tr (shown) Tj 3 Tr (hidden two) Tj ET % 3Tr\n"
    page = pdf.pages[0]
    page.contents_add(pdf.make_stream(content), prepend=False)
    if "/Font" not in page.obj.Resources:
        page.obj.Resources.Font = pikepdf.Dictionary()
    page.obj.Resources.Font.F1 = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                                                       BaseFont=pikepdf.Name.Helvetica))
    # Crop box smaller than the media box on page 2.
    pdf.pages[1].obj.CropBox = pikepdf.Array([20, 20, 500, 800])
    # Annotations: two links and one widget.
    link = lambda y: pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Link,
                                                          Rect=[72, y, 200, y + 20], Border=[0, 0, 0]))
    f1 = pdf.make_indirect(pikepdf.Dictionary(FT=pikepdf.Name.Tx, T=pikepdf.String("name"), V=pikepdf.String("Alice"),
                                              Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Widget,
                                              Rect=[72, 500, 300, 520], P=page.obj))
    f2 = pdf.make_indirect(pikepdf.Dictionary(FT=pikepdf.Name.Tx, T=pikepdf.String("empty")))
    kid = pdf.make_indirect(pikepdf.Dictionary(V=pikepdf.String("on kid"), AA=pikepdf.Dictionary(
        K=pikepdf.Dictionary(S=pikepdf.Name.JavaScript, JS=pikepdf.String("app.alert(1)")))))
    f3 = pdf.make_indirect(pikepdf.Dictionary(FT=pikepdf.Name.Tx, T=pikepdf.String("parent"), Kids=[kid]))
    kid.Parent = f3
    page.obj.Annots = pdf.make_indirect(pikepdf.Array([link(600), link(650), f1]))
    pdf.Root.AcroForm = pdf.make_indirect(pikepdf.Dictionary(Fields=[f1, f2, f3]))
    # Optional content: two layers, one OFF.
    l1 = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.OCG, Name=pikepdf.String("shown")))
    l2 = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.OCG, Name=pikepdf.String("hidden")))
    pdf.Root.OCProperties = pikepdf.Dictionary(OCGs=[l1, l2], D=pikepdf.Dictionary(ON=[l1], OFF=[l2]))
    # XMP packet.
    with pdf.open_metadata() as meta:
        meta["dc:creator"] = ["Alice Smith"]
    # Attachments: one at the top of the name tree, two inside a kid node.
    def filespec(name, data):
        ef = pdf.make_stream(data)
        ef.Type = pikepdf.Name.EmbeddedFile
        return pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Filespec, F=pikepdf.String(name),
                                                    UF=pikepdf.String(name), EF=pikepdf.Dictionary(F=ef)))
    kid_node = pdf.make_indirect(pikepdf.Dictionary(
        Names=[pikepdf.String("b.txt"), filespec("b.txt", b"bee"), pikepdf.String("c.txt"), filespec("c.txt", b"sea")],
        Limits=[pikepdf.String("b.txt"), pikepdf.String("c.txt")]))
    leaf = pdf.make_indirect(pikepdf.Dictionary(Names=[pikepdf.String("a.txt"), filespec("a.txt", b"ay")],
                                                Limits=[pikepdf.String("a.txt"), pikepdf.String("a.txt")]))
    pdf.Root.Names = pikepdf.Dictionary(EmbeddedFiles=pdf.make_indirect(pikepdf.Dictionary(Kids=[leaf, kid_node])))
    pdf.save(path("hidden.pdf"))

# Two incremental saves.
for n in range(2):
    doc = fitz.open(path("hidden.pdf"))
    doc.set_metadata({**doc.metadata, "keywords": f"revision {n + 1}"})
    doc.save(path("hidden.pdf"), incremental=True, encryption=fitz.PDF_ENCRYPT_KEEP)
    doc.close()

# Refusals.
with open(path("report.DOCX"), "wb") as f:
    f.write(b"PK\x03\x04 not really a document")
with open(path("letter.Eml"), "wb") as f:
    f.write(b"From: a@example.com\r\n\r\nhello\r\n")
jpeg = fitz.Pixmap(fitz.csRGB, fitz.IRect(0, 0, 32, 32), False).tobytes("jpg")
with open(path("photo-named.pdf"), "wb") as f:
    f.write(jpeg)
with open(path("photo.jpg"), "wb") as f:
    f.write(jpeg)
subprocess.run(["qpdf", "--encrypt", "user-secret", "owner-secret", "256", "--", path("rotate-0.pdf"),
                path("locked.pdf")], check=True)
subprocess.run(["qpdf", "--encrypt", "", "owner-secret", "256", "--print=none", "--extract=n", "--",
                path("rotate-0.pdf"), path("no-render.pdf")], check=True)
subprocess.run(["qpdf", "--encrypt", "", "owner-secret", "256", "--print=none", "--", path("rotate-0.pdf"),
                path("copy-only.pdf")], check=True)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)


# A PNG whose header claims 200000 × 200000 pixels over a few bytes of data.
bomb = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 200000, 200000, 8, 0, 0, 0, 0)) + \
    chunk(b"IDAT", zlib.compress(b"\0" * 1000)) + chunk(b"IEND", b"")
with open(path("bomb.png"), "wb") as f:
    f.write(bomb)

# Page limit: 5 pages (open with a limit of 5 and of 4).
doc = fitz.open()
for n in range(5):
    doc.new_page().insert_text((72, 72), f"page {n + 1}")
doc.save(path("five-pages.pdf"))

# Multi-page TIFF of three pages, and a single PNG with text metadata and trailing bytes.
from PIL import Image  # noqa: E402  (python3-pil comes with img2pdf)
frames = [Image.new("L", (200, 100), 255) for _ in range(3)]
frames[0].save(path("three.tiff"), save_all=True, append_images=frames[1:], dpi=(200, 200))
from PIL import PngImagePlugin  # noqa: E402
info = PngImagePlugin.PngInfo()
info.add_text("Comment", "scanned at the office")
Image.new("RGB", (50, 40), (255, 255, 255)).save(path("comment.png"), pnginfo=info)
with open(path("comment.png"), "ab") as f:
    f.write(b"appended")

# A HEIC photo (x265 through heif-enc), 120 × 80 pixels.
Image.new("RGB", (120, 80), (200, 30, 30)).save(path("photo-src.png"))
subprocess.run(["heif-enc", "-q", "60", path("photo-src.png"), "-o", path("photo.heic")], check=True,
               capture_output=True)
os.remove(path("photo-src.png"))

# Truncated and damaged images: each must be refused or fail cleanly, never crash.
for name in ("comment.png", "photo.jpg", "three.tiff", "photo.heic"):
    with open(path(name), "rb") as f:
        data = f.read()
    stem, ext = os.path.splitext(name)
    with open(path(f"cut-{stem}{ext}"), "wb") as f:
        f.write(data[: len(data) // 2])
    with open(path(f"flipped-{stem}{ext}"), "wb") as f:
        f.write(data[:64] + bytes(b ^ 0x5A for b in data[64:]))
