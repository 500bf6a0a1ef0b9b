#!/usr/bin/python3
"""Writes a one-page PDF that carries things besides its page: Info Title and Producer, XMP,
two attached files, Square, Circle and Link annotations, a document JavaScript action and an
empty form field. Lines given after the file name are written on the page instead of the one
plain line. Usage: make_carrier_pdf.py OUT.pdf [LINE...]"""
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String

pdf = pikepdf.new()
font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica))


def literal(text):
    return "(" + text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"


lines = sys.argv[2:] or ["A plain page of a letter."]
body = "BT /F1 12 Tf 72 720 Td 20 TL " + " ".join(literal(line) + " Tj T*" for line in lines) + " ET"
content = pdf.make_stream(body.encode("latin-1"))
page = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 612, 792]), Contents=content,
                               Resources=Dictionary(Font=Dictionary(F1=font))))
pdf.pages.append(page)


def annotation(subtype, rect, **extra):
    return pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=subtype, Rect=Array(rect), **extra))


field = annotation(Name.Widget, [72, 600, 272, 620], FT=Name.Tx, T=String("Name"), F=4)
annots = [annotation(Name.Square, [72, 500, 172, 550]),
          annotation(Name.Circle, [200, 500, 300, 550]),
          annotation(Name.Link, [72, 450, 172, 470],
                     A=Dictionary(S=Name.URI, URI=String("https://example.org/"))),
          field]
pdf.pages[0].obj.Annots = Array(annots)
field.P = pdf.pages[0].obj
pdf.Root.AcroForm = Dictionary(Fields=Array([field]))
pdf.Root.OpenAction = pdf.make_indirect(Dictionary(S=Name.JavaScript, JS=String("app.alert(1);")))

pdf.attachments["notes.txt"] = pikepdf.AttachedFileSpec(pdf, b"private notes", mime_type="text/plain")
pdf.attachments["data.csv"] = pikepdf.AttachedFileSpec(pdf, b"a,b\n1,2\n", mime_type="text/csv")

with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
    meta["dc:title"] = "Carrier"
pdf.docinfo["/Title"] = "Carrier"
pdf.docinfo["/Producer"] = "Test Producer"
pdf.save(sys.argv[1])
