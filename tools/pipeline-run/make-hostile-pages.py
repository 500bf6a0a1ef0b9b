#!/usr/bin/python3
"""Hostile one-page PDFs for the refusals of calverin-pipeline-run, made here rather than kept:

    make-hostile-pages.py content-bomb OUT [MIB]   a FlateDecode content stream of MIB mebibytes of
                                                   spaces before a name (default 1024: about 1 MB
                                                   that unpacks to 1 GiB)
    make-hostile-pages.py huge-page OUT            a page 200000 points square
    make-hostile-pages.py text-pages OUT PAGES     PAGES born-digital pages with names and an IBAN
"""
import sys
import zlib


def pdf(objects):
    data, offsets = b"%PDF-1.7\n", []
    for number, body in enumerate(objects, 1):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    data += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return data


def stream(dictionary, data):
    return b"<< " + dictionary + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def content_bomb(mib):
    packer = zlib.compressobj(9)
    chunk = b" " * (1 << 20)
    body = b"".join(packer.compress(chunk) for _ in range(mib)) + packer.compress(b"/Name") + packer.flush()
    return pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
                stream(b"/Filter /FlateDecode", body)])


def huge_page():
    return pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200000 200000] /Contents 4 0 R >>",
                stream(b"", b"0 0 m 10 10 l S")])


def text_pages(count):
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None,
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
    kids = []
    for n in range(count):
        lines = ["Page %d of %d" % (n + 1, count), "Contract between Alice Smithson and Bob Jones",
                 "Pay into IBAN GB82 WEST 1234 5698 7654 32 by the first of the month",
                 "Contact alice.smith%d@example.com or call 020 7946 %04d" % (n, n % 10000)]
        body = ("BT /F1 12 Tf 72 760 Td 20 TL " + " ".join("(%s) '" % line for line in lines) + " ET").encode()
        kids.append(len(objects) + 1)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
                       b">> /Contents %d 0 R >>" % (len(objects) + 2))
        objects.append(stream(b"", body))
    objects[1] = b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) + b"] /Count %d >>" % count
    return pdf(objects)


kind, out = sys.argv[1], sys.argv[2]
if kind == "content-bomb":
    data = content_bomb(int(sys.argv[3]) if len(sys.argv) > 3 else 1024)
elif kind == "huge-page":
    data = huge_page()
elif kind == "text-pages":
    data = text_pages(int(sys.argv[3]))
else:
    sys.exit("unknown kind " + kind)
with open(out, "wb") as f:
    f.write(data)
