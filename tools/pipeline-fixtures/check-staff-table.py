#!/usr/bin/python3
"""End-to-end check of a plain staff table: labels and values apart by spaces, no colons.

Usage: check-staff-table.py RUN-TOOL WORK-FOLDER

Types an invented Dutch staff table as plain text, makes it a PDF with LibreOffice
(soffice --headless --convert-to pdf), exports it unattended and searchable with RUN-TOOL
(calverin-pipeline-run), and reads the output with pdftotext and, drawn at 200 dpi, with
tesseract: a passed output holds none of the table's values, and every row's label stays."""
import json
import os
import re
import shutil
import subprocess
import sys

TABLE = """Personeelsgegevens

Personeelsnummer       40317
Naam                   Joris van Dalen
Geboortedatum          14-07-1983
BSN                    0119 58 492
Adres                  Lindengracht 112
                       1015 KK Amsterdam
IBAN                   NL91 ABNA 0417 1643 00
Functie                Magazijnmedewerker
Afdeling               Logistiek
Datum in dienst        01-03-2019
"""
VALUES = ["40317", "Joris", "Dalen", "14-07-1983", "0119 58 492", "011958492", "Lindengracht", "1015 KK",
          "NL91 ABNA", "NL91ABNA04171643"]
LABELS = ["Personeelsnummer", "Geboortedatum", "BSN", "IBAN"]


def squeeze(text):
    return re.sub(r"[ \t]+", " ", text)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    tool, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    source = os.path.join(work, "staff.txt")
    with open(source, "w", encoding="utf-8") as f:
        f.write(TABLE)
    subprocess.run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", work, source], check=True,
                   capture_output=True)
    pdf = os.path.join(work, "staff.pdf")
    out = os.path.join(work, "staff-redacted.pdf")
    if os.path.exists(out):
        os.remove(out)
    run = subprocess.run([tool, pdf, out, "--searchable"], capture_output=True, text=True)
    failures = []
    try:
        if not json.loads(run.stdout)["outputs"][0]["passed"]:
            print("note: the output did not pass its checks (nothing below is then a leak)")
    except (ValueError, KeyError, IndexError):
        failures.append("no record of the export: " + run.stderr[-300:])
        print("\n".join("FAIL " + f for f in failures))
        return 1
    readings = {"pdftotext": subprocess.run(["pdftotext", "-layout", out, "-"], capture_output=True,
                                            text=True).stdout}
    if shutil.which("tesseract"):
        image = os.path.join(work, "page")
        subprocess.run(["pdftoppm", "-r", "200", "-png", "-singlefile", out, image], check=True)
        readings["tesseract"] = subprocess.run(["tesseract", image + ".png", "-"], capture_output=True,
                                               text=True).stdout
    for reader, text in readings.items():
        flat = squeeze(text)
        for value in VALUES:
            if value in flat or value.replace(" ", "") in flat.replace(" ", ""):
                failures.append(f"{reader} reads {value!r}")
    # The labels are read from the pixels: the searchable layer is the writer's to shape.
    seen = readings.get("tesseract", readings["pdftotext"])
    for label in LABELS:
        if label not in seen:
            failures.append(f"the label {label!r} was boxed")
    for f in failures:
        print("FAIL " + f)
    if not failures:
        print("ok   no value of the staff table is readable, every label is")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
