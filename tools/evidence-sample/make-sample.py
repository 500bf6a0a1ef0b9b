#!/usr/bin/env python3
"""Writes REPORT.json, CONTEXT.json and small produced PDFs for evidence-sample.

make-sample.py DIR [documents] [pages-per-document] [regions-per-page] [--prefix P]
The produced PDFs hold a line of text per page so per-document text files have something to read.
"""
import json
import sys
from pathlib import Path


def pdf_with_pages(texts):
    objects = []
    kids = []
    font = 3
    objects.append(b"<< /Type /Catalog /Pages 2 0 R >>")
    objects.append(None)  # pages, filled below
    objects.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    for text in texts:
        escaped = text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
        stream = f"BT /F1 12 Tf 72 720 Td ({escaped}) Tj ET".encode("latin-1")
        objects.append(b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream")
        content = len(objects)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                       b"/Resources << /Font << /F1 %d 0 R >> >> >>" % (content, font))
        kids.append(len(objects))
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
        b" ".join(b"%d 0 R" % k for k in kids), len(kids))
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    prefix = "ABC"
    if "--prefix" in sys.argv:
        prefix = sys.argv[sys.argv.index("--prefix") + 1]
        args.remove(prefix)
    out = Path(args[0])
    documents = int(args[1]) if len(args) > 1 else 3
    pages = int(args[2]) if len(args) > 2 else 2
    regions = int(args[3]) if len(args) > 3 else 2
    out.mkdir(parents=True, exist_ok=True)
    passed = {"outcome": {"outcome": "passed"},
              "scope": {"certifies": "No recoverable text remains within the regions approved for redaction.",
                        "doesNotCertify": "That all sensitive content was detected. Detection is best-effort and may "
                                          "miss content, particularly names, addresses, and non-Latin text. Absence "
                                          "of a flag is not proof of completeness."},
              "recognitionLanguages": ["en"], "checkedRegionCount": regions}
    codes = ["5.1.2e", "10", "9", None]
    categories = ["personal_name", "email_address", "date_of_birth", "manual_redaction"]
    docs = []
    file_names = {}
    outputs = {}
    for d in range(documents):
        doc_id = f"DOC-{d + 1:04d}"
        units = []
        for p in range(pages):
            region_list = []
            for r in range(regions):
                whole = (d == 0 and p == pages - 1 and r == 0)
                region_list.append({
                    "id": f"r{d}-{p}-{r}", "category": categories[r % len(categories)],
                    "bounds": [0.0, 0.0, 1.0, 1.0] if whole else [0.25, 0.1 + 0.01 * r, 0.2, 0.02],
                    **({"reasonCode": codes[r % len(codes)]} if codes[r % len(codes)] else {}),
                    "source": "detector", "decidedBy": "reviewer"})
            units.append({"unit": {"kind": "pdf-page", "pageIndex": p},
                          "detection": {"countsByCategory": {}, "approvedCount": regions, "rejectedCount": 1,
                                        "approvedRegions": region_list},
                          "verification": passed, "verificationAfterWrite": passed,
                          "coverage": {"unreadLineCount": 0, "unreadLineBounds": [], "recognitionLanguages": ["en"],
                                       "linesCarriedByTextLayer": 0},
                          "viewedByReviewer": True})
        docs.append({"documentID": doc_id, "outputSHA256": "sha256:" + f"{d:02x}" * 32,
                     "inputInventory": {"hasTextLayer": True, "infoKeys": ["Author"] if d == 0 else [], "hasXMP": False,
                                        "attachments": 0, "annotationsBySubtype": {}, "formFields": 0,
                                        "formFieldsWithValues": 0, "hiddenLayers": 0, "hasJavaScript": False,
                                        "pagesWithContentOutsideCropBox": 0, "imageMetadataKinds": []},
                     "outputContainer": {"format": "pdf", "allowlistPassed": True, "unexpected": [],
                                         "extractedTextEmpty": False},
                     "units": units})
        file_names[doc_id] = f"Redacted/document {d + 1}.pdf"
        pdf = out / f"produced-{d + 1}.pdf"
        pdf.write_bytes(pdf_with_pages([f"Document {d + 1} page {p + 1} [redacted]" for p in range(pages)]))
        outputs[doc_id] = pdf.name
    report = {"schemaVersion": "3.2", "generatedAt": "2026-01-01T10:00:00Z",
              "tool": {"name": "Calverin", "version": "1.0", "build": "100", "engineVersion": "MurkveilCore 1"},
              "review": {"mode": "interactive", "pagesViewed": documents * pages, "pageCount": documents * pages},
              "documents": docs, "guarantees": [
                  {"id": "irreversible-fill", "claim": "Redactions are opaque fills composited into a new raster.",
                   "establishedBy": "construction", "holds": True}],
              "disclosure": {"disclosedTo": "Opposing counsel", "reference": "CASE-42"},
              "reasonCodeSet": {"id": "nl-woo", "name": "Woo", "version": "1", "isTemplate": True},
              "job": "litigation-production"}
    context = {"baseName": "sample", "fileNames": file_names, "language": "en", "paper": "a4",
               "stamp": {"prefix": prefix, "start": 1, "digits": 6, "corner": "bottomRight", "separator": ""},
               "groundLabels": {"5.1.2e": "Personal privacy", "10": "Ten"}, "outputs": outputs}
    (out / "REPORT.json").write_text(json.dumps(report), encoding="utf-8")
    (out / "CONTEXT.json").write_text(json.dumps(context), encoding="utf-8")


if __name__ == "__main__":
    main()
