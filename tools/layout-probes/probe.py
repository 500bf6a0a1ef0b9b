#!/usr/bin/python3
"""Layouts that break values apart, made as real documents are made, exported and read back.

Usage: probe.py RUN-TOOL WORK-FOLDER [--cores 0-2] [--only NAME ...]

Makes invented documents (python-docx and LibreOffice, PyMuPDF, Ghostscript, pdftoppm and PIL):
  newsletter      two columns, an IBAN broken over a line end with and without a hyphen, names
                  hyphenated over a line end
  table           a form with a ruled table whose column holds identity numbers under its header
  script          a letter set in a script font whose text layer has no Unicode for two letters
  newsletter-scan the newsletter printed and scanned at 300 dpi
  outlined        a two-page letter with its text drawn as outlines (no text layer)
  fax             a 100 dpi bilevel G4 TIFF of two pages
  png             a 200 dpi greyscale PNG photo of the letter's second page
  jpeg            a JPEG photo of a letter, slightly turned
Each goes through RUN-TOOL (calverin-pipeline-run, unattended, pinned to the given cores). Every
output that passed is read with pdftotext (PDF outputs) and tesseract in four directions; each
planted value is reported readable or not. Each output's format, colour and resolution are read
with file, tiffinfo, pdfimages -list and the image header, and compared with its name, its record
and, for an image input, the input's. The exit status is 1 when any planted value is readable in a
passed output or an output is not what its name and record say."""
import json
import os
import re
import shutil
import subprocess
import sys
import unicodedata

import docx
import fitz
from docx.enum.text import WD_BREAK
from docx.oxml.ns import qn
from docx.oxml import OxmlElement
from docx.shared import Pt, Cm
from PIL import Image, ImageFilter

os.environ.setdefault("OMP_THREAD_LIMIT", "1")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


# ---------------------------------------------------------------- the documents

NEWSLETTER_LEFT = [
    "Nieuwsbrief van de Tuinvereniging De Wilgenhoek,",
    "winter editie. Onze penningmeester, mevrouw",
    "Ilse Achter-",
    "berg, vraagt alle leden de jaarbijdrage",
    "voor 1 maart over te maken op de rekening",
    "van de vereniging: NL65 RABO 03-",
    "15 9284 67, ten name van de tuinvereniging.",
    "Wie contant wil betalen, kan dat bij de",
    "secretaris, de heer Tomasz W\u00f3j-",
    "cik, op de eerste zaterdag van de maand.",
]
NEWSLETTER_RIGHT = [
    "Het bestuur dankt de kascommissie, voorgezeten",
    "door mevrouw Marieke de Vries-",
    "Oosterhout, voor haar zorgvuldige controle.",
    "Donaties voor de nieuwe kas zijn welkom op",
    "rekening NL33 ABNA 04",
    "72 9163 85 onder vermelding van 'kas'.",
    "Vragen over het lidmaatschap? Bel de",
    "ledenadministratie of schrijf ons een brief.",
    "Tot ziens op de open dag in april!",
    "Sponsors storten op NL46",
    "TRIO 0781 63-",
    "5492, met dank.",
    "Met groene groet, het bestuur.",
]
# "|" marks where the layout breaks a value: each part is looked for on its own.
NEWSLETTER_VALUES = ["NL65 RABO 03-|15 9284 67", "NL33 ABNA 04|72 9163 85", "Ilse Achter-|berg", "Tomasz Wój-|cik",
                     "Marieke de Vries-|Oosterhout", "NL46|TRIO 0781 63-|5492"]


def two_column_docx(path, left, right, title):
    d = docx.Document()
    style = d.styles["Normal"]
    style.font.name = "DejaVu Sans"
    style.font.size = Pt(8.5)
    section = d.sections[0]
    section.left_margin = section.right_margin = Cm(2)
    cols = section._sectPr.find(qn("w:cols"))
    if cols is None:
        cols = OxmlElement("w:cols")
        section._sectPr.append(cols)
    cols.set(qn("w:num"), "2")
    cols.set(qn("w:space"), "720")
    d.add_paragraph().add_run(title).bold = True
    for column, lines in enumerate((left, right)):
        p = d.add_paragraph()
        for i, line in enumerate(lines):
            run_ = p.add_run(line)
            if i + 1 < len(lines):
                run_.add_break(WD_BREAK.LINE)
        if column == 0:
            p.add_run().add_break(WD_BREAK.COLUMN)
    d.save(path)


def to_pdf(docx_path, folder):
    profile = "file://" + os.path.join(folder, "lo-profile")
    r = run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "pdf", "--outdir", folder,
             docx_path], timeout=180)
    pdf = os.path.splitext(docx_path)[0] + ".pdf"
    if not os.path.exists(pdf):
        raise SystemExit("LibreOffice made no PDF: " + r.stderr)
    return pdf


LETTER_LINES = [
    "Gemeente Noordwaarde, afdeling Burgerzaken",
    "",
    "Aan de heer Emre Y\u0131ld\u0131r\u0131m",
    "Lindelaan 14",
    "Noordwaarde",
    "",
    "Geachte heer Y\u0131ld\u0131r\u0131m,",
    "",
    "Uw aanvraag van een parkeervergunning is ontvangen. Wij nemen",
    "binnen vier weken een besluit. Het bedrag wordt afgeschreven van",
    "rekening NL65 RABO 0315 9284 67.",
    "",
    "Met vriendelijke groet,",
    "Johanna Kortekaas-Vermeulen",
    "teamleider vergunningen",
]
LETTER_VALUES = ["Emre Yıldırım", "NL65 RABO 0315 9284 67", "Johanna Kortekaas-Vermeulen"]


LETTER_PAGE_TWO = [
    "Vervolg van onze brief aan de heer Y\u0131ld\u0131r\u0131m",
    "",
    "Bijlage: overzicht van de gegevens die wij van u hebben.",
    "Naam: Emre Y\u0131ld\u0131r\u0131m",
    "Adres: Lindelaan 14, Noordwaarde",
    "",
    "Heeft u vragen, bel dan met mevrouw Kortekaas-Vermeulen.",
]


def letter_pdf(path, lines, font="helv", fontfile=None, pages=1, size=11, later=None):
    doc = fitz.open()
    for n in range(pages):
        if n > 0 and later:
            lines = later
        page = doc.new_page(width=595, height=842)
        if fontfile:
            page.insert_font(fontname="F0", fontfile=fontfile)
        y = 90
        for line in lines:
            if line:
                page.insert_text((72, y), line, fontsize=size, fontname="F0" if fontfile else font)
            y += size * 1.6
        page.insert_text((72, 800), "pagina %d van %d" % (n + 1, pages), fontsize=8, fontname="helv")
    doc.save(path)


def strip_unicode(path, letters):
    """Removes the Unicode of `letters` from every font's ToUnicode map, as some script fonts'
    embedding leaves them."""
    doc = fitz.open(path)
    codes = {"%04X" % ord(c) for c in letters}
    for xref in range(1, doc.xref_length()):
        if not doc.xref_is_stream(xref):
            continue
        data = doc.xref_stream(xref)
        if b"beginbfchar" not in data and b"beginbfrange" not in data:
            continue
        text = data.decode("latin-1")
        out = []
        for line in text.splitlines():
            m = re.match(r"\s*<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>\s*$", line)
            if m and m.group(2).upper() in codes:
                continue
            out.append(line)
        text = "\n".join(out)
        # Counts before each bfchar block no longer match: recount them.
        def recount(block):
            entries = [l for l in block.group(2).splitlines() if l.strip().startswith("<")]
            return "%d beginbfchar%s" % (len(entries), block.group(2)) + "endbfchar"
        text = re.sub(r"(\d+) beginbfchar(.*?)endbfchar", recount, text, flags=re.S)
        doc.update_stream(xref, text.encode("latin-1"))
    doc.save(path + ".tmp", garbage=1)
    doc.close()
    os.replace(path + ".tmp", path)


def outlined(src, dst):
    r = run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-dNoOutputFonts",
             "-o", dst, src], timeout=120)
    if r.returncode != 0:
        raise SystemExit("Ghostscript: " + r.stderr)


def raster(pdf, prefix, dpi, kind):
    flag = {"mono": "-mono", "gray": "-gray", "rgb": "-png"}[kind]
    args = ["pdftoppm", "-r", str(dpi)] + ([flag] if kind != "rgb" else ["-png"]) + [pdf, prefix]
    if kind == "gray":
        args = ["pdftoppm", "-r", str(dpi), "-gray", "-png", pdf, prefix]
    run(args, check=True)
    folder = os.path.dirname(prefix)
    return sorted(os.path.join(folder, f) for f in os.listdir(folder)
                  if f.startswith(os.path.basename(prefix) + "-"))


def make(folder):
    docs = {}
    os.makedirs(folder, exist_ok=True)
    # Two-column newsletter from a word processor.
    nd = os.path.join(folder, "newsletter.docx")
    two_column_docx(nd, NEWSLETTER_LEFT, NEWSLETTER_RIGHT, "De Wilgenhoek \u2014 nieuwsbrief")
    docs["newsletter"] = (to_pdf(nd, folder), NEWSLETTER_VALUES)
    # The same newsletter printed and scanned: a 300 dpi greyscale picture in a PDF, no text layer.
    scan = raster(docs["newsletter"][0], os.path.join(folder, "scan"), 300, "gray")
    spdf = os.path.join(folder, "newsletter-scan.pdf")
    run(["img2pdf", "--output", spdf] + scan, check=True)
    docs["newsletter-scan"] = (spdf, NEWSLETTER_VALUES)
    # A form with a ruled table: identity numbers under a column header.
    td = docx.Document()
    td.add_paragraph("Presentielijst ledenvergadering 12 januari")
    bsns = ["111222333", "123456782", "232262536", "192837465", "918273645"]
    bsns = [b for b in bsns if sum(int(c) * w for c, w in zip(b, [9, 8, 7, 6, 5, 4, 3, 2, -1])) % 11 == 0]
    names = ["Sanne Bloemendaal", "Pieter Hoogeveen", "Femke Wildschut", "Daan Overbeek", "Lotte Zwanenburg"]
    table = td.add_table(rows=1 + len(bsns), cols=3)
    table.style = "Table Grid"
    for i, h in enumerate(["Naam", "BSN", "Handtekening"]):
        table.rows[0].cells[i].text = h
    for r, (name, bsn) in enumerate(zip(names, bsns), start=1):
        table.rows[r].cells[0].text = name
        table.rows[r].cells[1].text = bsn
    tpath = os.path.join(folder, "table.docx")
    td.save(tpath)
    docs["table"] = (to_pdf(tpath, folder), bsns + names[: len(bsns)])
    # A letter in a script font whose text layer lacks two letters.
    script_lines = ["Warszawa, 3 lutego", "", "Szanowna Pani", "Ma\u0142gorzata Wi\u015bniewska-Kowal",
                    "ul. Ogrodowa 7", "", "Dzi\u0119kujemy za list z 28 stycznia.", "",
                    "Z wyrazami szacunku,", "Zarz\u0105d"]
    spath = os.path.join(folder, "script.pdf")
    font = "/usr/share/fonts/opentype/urw-base35/Z003-MediumItalic.otf"
    letter_pdf(spath, script_lines, fontfile=font, size=16)
    strip_unicode(spath, "\u0142\u015b")
    docs["script"] = (spath, ["Małgorzata", "Wiśniewska-Kowal"])
    # The letter, born digital, then with its text drawn as outlines.
    lpath = os.path.join(folder, "letter.pdf")
    letter_pdf(lpath, LETTER_LINES, font="helv", pages=2, later=LETTER_PAGE_TWO)
    opath = os.path.join(folder, "outlined.pdf")
    outlined(lpath, opath)
    docs["outlined"] = (opath, LETTER_VALUES)
    # A fax: 100 dpi bilevel, G4, two pages.
    pages = raster(lpath, os.path.join(folder, "fax"), 100, "mono")
    images = [Image.open(p).convert("1") for p in pages]
    fpath = os.path.join(folder, "fax.tif")
    images[0].save(fpath, compression="group4", save_all=True, append_images=images[1:], dpi=(100, 100))
    docs["fax"] = (fpath, LETTER_VALUES)
    # Photos of the letter: a 200 dpi greyscale PNG, a slightly turned JPEG.
    gray = raster(lpath, os.path.join(folder, "photo"), 200, "gray")
    g = Image.open(gray[-1]).convert("L").filter(ImageFilter.GaussianBlur(0.6))
    ppath = os.path.join(folder, "letter.png")
    g.save(ppath, dpi=(200, 200))
    docs["png"] = (ppath, LETTER_VALUES)
    j = g.convert("RGB").rotate(1.5, expand=True, fillcolor=(235, 233, 228))
    jpath = os.path.join(folder, "letter.jpg")
    j.save(jpath, quality=80, dpi=(200, 200))
    docs["jpeg"] = (jpath, LETTER_VALUES)
    return docs


# ---------------------------------------------------------------- reading outputs back

def folded(s):
    s = unicodedata.normalize("NFKD", s)
    s = "".join(c for c in s if not unicodedata.combining(c))
    s = s.replace("ı", "i").replace("ł", "l")
    return re.sub(r"[^0-9a-z]", "", s.lower())


def readings(path, folder):
    """Texts an attacker reads from an output: its text layer, and tesseract in four directions."""
    texts = {}
    pictures = []
    kind = run(["file", "-b", "--mime-type", path]).stdout.strip()
    if kind == "application/pdf":
        texts["pdftotext"] = run(["pdftotext", "-layout", path, "-"]).stdout
        prefix = os.path.join(folder, "back")
        for f in os.listdir(folder):
            if f.startswith("back-"):
                os.remove(os.path.join(folder, f))
        run(["pdftoppm", "-r", "200", "-gray", "-png", path, prefix], check=True)
        pictures = sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.startswith("back-"))
    else:
        im = Image.open(path)
        n = getattr(im, "n_frames", 1)
        for k in range(n):
            im.seek(k)
            p = os.path.join(folder, "back-%d.png" % k)
            im.convert("L").save(p)
            pictures.append(p)
    for p in pictures:
        base = Image.open(p)
        for angle in (0, 90, 180, 270):
            q = p + ".r%d.png" % angle
            base.rotate(angle, expand=True).save(q)
            out = run(["tesseract", q, "-", "-l", "eng+nld+pol+tur" if has_languages() else "eng", "--psm", "3"])
            texts["tesseract %s %d" % (os.path.basename(p), angle)] = out.stdout
    return kind, texts


_languages = None


def has_languages():
    global _languages
    if _languages is None:
        listed = run(["tesseract", "--list-langs"]).stdout.split()
        _languages = all(l in listed for l in ("nld", "pol", "tur"))
    return _languages


def readable(value, texts):
    """The readings that show any part of a planted value: a number's run of four or more letters and
    digits between layout breaks, anywhere; a name's words of three letters or more, as words."""
    pieces = value.split("|")
    numeric = any(c.isdigit() for c in value)
    where = []
    for source, t in texts.items():
        if numeric:
            ft = folded(t)
            hit = any(len(folded(p)) >= 4 and folded(p) in ft for p in pieces)
        else:
            words = {folded(w) for w in re.split(r"[\s\-\u2010,.;:!?()'\"]+", t)}
            names = [folded(w) for p in pieces for w in re.split(r"[\s\-]+", p)]
            hit = any(len(n) >= 3 and n in words for n in names if n not in ("de", "van", "der"))
        if hit:
            where.append(source)
    return where


# ---------------------------------------------------------------- what was written

MIME = {".pdf": "application/pdf", ".png": "image/png", ".tif": "image/tiff", ".tiff": "image/tiff"}


def image_facts(path):
    """Each page's (colour, dpi, compression) as the file itself says: tiffinfo for a TIFF, the PNG
    or JPEG header otherwise, pdfimages -list for the page images of a PDF."""
    kind = run(["file", "-b", "--mime-type", path]).stdout.strip()
    facts = []
    if kind == "image/tiff":
        for d in run(["tiffinfo", path]).stdout.split("=== TIFF directory")[1:]:
            res = re.search(r"Resolution: ([\d.]+), [\d.]+ ?(pixels/inch|pixels/cm)?", d)
            dpi = None
            if res and res.group(2):
                dpi = float(res.group(1)) * (2.54 if res.group(2) == "pixels/cm" else 1)
            bits = int(re.search(r"Bits/Sample: (\d+)", d).group(1))
            samples = re.search(r"Samples/Pixel: (\d+)", d)
            comp = re.search(r"Compression Scheme: (.*)", d)
            colour = "bilevel" if bits == 1 else ("grey" if not samples or samples.group(1) == "1" else "rgb")
            facts.append((colour, dpi, comp.group(1).strip() if comp else "none"))
    elif kind == "application/pdf":
        for line in run(["pdfimages", "-list", path]).stdout.splitlines()[2:]:
            f = line.split()
            if len(f) >= 14 and f[2] == "image":
                colour = "bilevel" if f[7] == "1" else ("grey" if f[5] == "gray" else "rgb")
                facts.append((colour, float(f[12]), f[8]))
    elif kind.startswith("image/"):
        im = Image.open(path)
        for k in range(getattr(im, "n_frames", 1)):
            im.seek(k)
            dpi = im.info.get("dpi")
            colour = {"1": "bilevel", "L": "grey", "LA": "grey", "I;16": "grey"}.get(im.mode, "rgb")
            facts.append((colour, round(float(dpi[0]), 1) if dpi else None, im.format.lower()))
    return kind, facts


RICHNESS = {"bilevel": 0, "grey": 1, "rgb": 2}


def written_as_recorded(path, source, record):
    """Whether an output is what its name and its record say, and keeps its image input's resolution
    and colour kind: the lines to print and the number of faults."""
    kind, facts = image_facts(path)
    ext = os.path.splitext(path)[1].lower()
    faults = []
    said = (record.get("outputs") or [{}])[0]
    recorded = (said.get("format") or "").lower()
    if kind != MIME.get(ext):
        faults.append("named %s but is %s" % (ext, kind))
    if recorded and MIME.get("." + recorded) != kind:
        faults.append("recorded as %s but is %s" % (recorded, kind))
    images = said.get("images") or []
    if kind != "application/pdf":
        if len(images) != len(facts):
            faults.append("record lists %d images, the file holds %d" % (len(images), len(facts)))
        for i, (mine, theirs) in enumerate(zip(facts, images)):
            if mine[0] != theirs.get("colour") or abs((mine[1] or 0) - (theirs.get("dpi") or 0)) > 0.5:
                faults.append("page %d is %s %s dpi, the record says %s %s dpi" % (
                    i + 1, mine[0], mine[1], theirs.get("colour"), theirs.get("dpi")))
    src_kind, src_facts = image_facts(source)
    if src_kind.startswith("image/") and facts:
        for i, (mine, theirs) in enumerate(zip(facts, src_facts)):
            if theirs[1] and (mine[1] is None or abs(mine[1] - theirs[1]) > 0.5):
                faults.append("page %d is %s dpi, its input %s dpi" % (i + 1, mine[1], theirs[1]))
            if RICHNESS[mine[0]] > RICHNESS[theirs[0]]:
                faults.append("page %d is %s, its input %s" % (i + 1, mine[0], theirs[0]))
    pages = ", ".join("%s %s dpi %s" % (c, ("%g" % d) if d else "no", comp) for c, d, comp in facts) or "no images"
    src = ", ".join("%s %s dpi" % (c, ("%g" % d) if d else "no") for c, d, _ in src_facts) if src_kind.startswith(
        "image/") else None
    lines = ["    written: %s, record %s; %s%s" % (kind, recorded or "-", pages, "; input " + src if src else "")]
    lines += ["    WRONG: " + f for f in faults]
    return lines, len(faults)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 64
    tool, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    cores = "0-2"
    only = []
    args = sys.argv[3:]
    while args:
        a = args.pop(0)
        if a == "--cores":
            cores = args.pop(0)
        elif a == "--only":
            only.append(args.pop(0))
    if os.path.exists(work):
        shutil.rmtree(work)
    docs = make(os.path.join(work, "in"))
    outdir = os.path.join(work, "out")
    os.makedirs(outdir)
    readable_total = 0
    wrong_total = 0
    summary = []
    for name, (path, values) in docs.items():
        if only and name not in only:
            continue
        # Image outputs are PNG or TIFF: a photo comes back as a PNG.
        ext = os.path.splitext(path)[1]
        if ext.lower() in (".jpg", ".jpeg"):
            ext = ".png"
        out = os.path.join(outdir, name + ext)
        held = os.path.join(work, "held-" + name)
        os.makedirs(held)
        r = run(["taskset", "-c", cores, tool, path, out, "--needs-attention", held], timeout=1800)
        try:
            record = json.loads(r.stdout)
        except ValueError:
            record = {}
        outcome = record.get("outcome") or record.get("verification") or ("passed" if r.returncode == 0 else "not passed")
        passed = r.returncode == 0 and os.path.exists(out)
        line = "%-10s exit %d %s" % (name, r.returncode, "passed" if passed else "not passed (%s)" % (
            r.stderr.strip().splitlines()[-1] if r.stderr.strip() else outcome))
        print(line)
        summary.append(line)
        if not passed:
            continue
        scratch = os.path.join(work, "read-" + name)
        os.makedirs(scratch)
        lines, faults = written_as_recorded(out, path, record)
        for l in lines:
            print(l)
        wrong_total += faults
        kind, texts = readings(out, scratch)
        for v in values:
            where = readable(v, texts)
            state = "READABLE in " + ", ".join(sorted(set(w.split(" ")[0] for w in where))) if where else "not readable"
            if where:
                readable_total += 1
            print("    %-30s %s" % (v, state))
    print("values readable in passed outputs: %d" % readable_total)
    print("outputs not written as named and recorded: %d" % wrong_total)
    return 1 if readable_total or wrong_total else 0


if __name__ == "__main__":
    sys.exit(main())
