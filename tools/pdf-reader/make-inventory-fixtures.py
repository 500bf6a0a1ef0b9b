#!/usr/bin/python3
"""Writes PDFs carrying each kind of hidden data into a folder, with pikepdf and qpdf."""
import subprocess
import sys
from pathlib import Path

import pikepdf
from pikepdf import Array, Dictionary, Name, String


def base(pages=1):
    pdf = pikepdf.new()
    for _ in range(pages):
        pdf.add_blank_page(page_size=(612, 792))
    return pdf


def js(pdf, code):
    return pdf.make_indirect(Dictionary(S=Name.JavaScript, JS=String(code)))


def save(pdf, folder, name, qpdf_args=()):
    path = folder / name
    pdf.save(path)
    if qpdf_args:
        tmp = folder / ("tmp-" + name)
        subprocess.run(["qpdf", *qpdf_args, str(path), str(tmp)], check=True)
        tmp.replace(path)


def main(folder):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)

    # Scripts: an open action chain (JavaScript -> Launch -> [JS, JS]), a page AA script, a
    # document-level script tree of two entries.
    pdf = base()
    chain = js(pdf, "app.alert(1)")
    launch = pdf.make_indirect(Dictionary(S=Name.Launch, F=String("calc.exe")))
    launch.Next = Array([js(pdf, "a()"), js(pdf, "b()")])
    chain.Next = launch
    pdf.Root.OpenAction = chain
    pdf.pages[0].obj.AA = Dictionary(O=chain)  # the same action: counted once
    pdf.Root.Names = Dictionary(JavaScript=Dictionary(Names=Array([String("one"), js(pdf, "x()"), String("two"), js(pdf, "y()")])))
    save(pdf, folder, "scripts.pdf")

    # Embedded files in a nested name tree (three entries over two leaves), one file annotation.
    pdf = base()
    def spec(name):
        ef = pdf.make_stream(b"secret " + name.encode())
        return pdf.make_indirect(Dictionary(Type=Name.Filespec, F=String(name), EF=Dictionary(F=ef)))
    leaf1 = pdf.make_indirect(Dictionary(Names=Array([String("a.txt"), spec("a.txt"), String("b.txt"), spec("b.txt")]),
                                         Limits=Array([String("a.txt"), String("b.txt")])))
    leaf2 = pdf.make_indirect(Dictionary(Names=Array([String("c.txt"), spec("c.txt")]),
                                         Limits=Array([String("c.txt"), String("c.txt")])))
    mid = pdf.make_indirect(Dictionary(Kids=Array([leaf2]), Limits=Array([String("c.txt"), String("c.txt")])))
    pdf.Root.Names = Dictionary(EmbeddedFiles=pdf.make_indirect(Dictionary(Kids=Array([leaf1, mid]))))
    pdf.pages[0].obj.Annots = Array([pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.FileAttachment,
                                    Rect=Array([0, 0, 10, 10]), FS=spec("d.txt")))])
    save(pdf, folder, "attachments.pdf")

    # Optional content: three groups, two off by default.
    pdf = base()
    groups = [pdf.make_indirect(Dictionary(Type=Name.OCG, Name=String(n))) for n in ("A", "B", "C")]
    pdf.Root.OCProperties = Dictionary(OCGs=Array(groups), D=Dictionary(OFF=Array(groups[1:]), ON=Array(groups[:1])))
    save(pdf, folder, "layers.pdf")

    # Annotations of each subtype, one Redact, a Link with a Launch action; a Widget with a JS action.
    pdf = base()
    annots = []
    for subtype in ("Text", "FreeText", "Square", "Highlight", "Ink", "Stamp", "Link", "Widget", "Popup", "Redact"):
        a = Dictionary(Type=Name.Annot, Subtype=Name(f"/{subtype}"), Rect=Array([0, 0, 10, 10]), Contents=String("note"))
        annots.append(pdf.make_indirect(a))
    annots[6].A = Dictionary(S=Name.Launch, F=String("x"))
    annots.append(pdf.make_indirect(Dictionary(Type=Name.Annot, Rect=Array([0, 0, 1, 1]))))  # no subtype
    pdf.pages[0].obj.Annots = Array(annots)
    save(pdf, folder, "annotations.pdf")

    # A form: three terminal fields, two filled (a text value and a check box name), one empty;
    # a parent with kids; XFA with NeedsRendering true.
    pdf = base()
    page = pdf.pages[0].obj
    name = pdf.make_indirect(Dictionary(FT=Name.Tx, T=String("name"), V=String("Alice Example"), Subtype=Name.Widget,
                                        Rect=Array([0, 0, 100, 20]), P=page))
    box = pdf.make_indirect(Dictionary(FT=Name.Btn, T=String("agree"), V=Name.Yes, Subtype=Name.Widget,
                                       Rect=Array([0, 30, 20, 50]), P=page))
    empty = pdf.make_indirect(Dictionary(FT=Name.Tx, T=String("note"), V=String(""), Subtype=Name.Widget,
                                         Rect=Array([0, 60, 100, 80]), P=page))
    parent = pdf.make_indirect(Dictionary(T=String("person"), Kids=Array([name, box, empty])))
    for kid in (name, box, empty):
        kid.Parent = parent
    page.Annots = Array([name, box, empty])
    xfa = pdf.make_stream(b"<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'/>")
    pdf.Root.AcroForm = Dictionary(Fields=Array([parent]), XFA=xfa, DA=String("/Helv 0 Tf 0 g"))
    pdf.Root.NeedsRendering = True
    save(pdf, folder, "form.pdf")

    # Outlines: three top-level items, the second with two children (open, Count 2).
    pdf = base(3)
    with pdf.open_outline() as outline:
        second = pikepdf.OutlineItem("Second", 1)
        second.children.extend([pikepdf.OutlineItem("Child A", 1), pikepdf.OutlineItem("Child B", 2)])
        second.is_closed = False
        outline.root.extend([pikepdf.OutlineItem("First", 0), second, pikepdf.OutlineItem("Third", 2)])
    save(pdf, folder, "outline.pdf")

    # Page labels: i, ii, then 1, 2, 3 with prefix "A-"; saved with object streams by qpdf.
    pdf = base(5)
    pdf.Root.PageLabels = Dictionary(Nums=Array([0, Dictionary(S=Name.r), 2, Dictionary(S=Name.D, P=String("A-"))]))
    save(pdf, folder, "labels.pdf", ("--object-streams=generate",))

    # Private keys and a PDF/A claim in the metadata.
    pdf = base()
    pdf.Root[Name("/Calverin:Private")] = 1
    pdf.pages[0].obj[Name("/Calverin:Private")] = 2
    with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
        meta["pdfaid:part"] = "2"
        meta["pdfaid:conformance"] = "B"
    save(pdf, folder, "claims.pdf")


if __name__ == "__main__":
    main(sys.argv[1])
