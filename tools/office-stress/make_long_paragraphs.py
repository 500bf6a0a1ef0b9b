#!/usr/bin/python3
"""Writes Word documents whose one paragraph holds very many runs, to measure and test the
engine's cost on them.

    make_long_paragraphs.py comments COUNT OUT.docx   one paragraph without properties, COUNT
                                                     comments anchored in it (three anchors each)
    make_long_paragraphs.py runs COUNT OUT.docx       one paragraph without properties, COUNT plain runs
    make_long_paragraphs.py runs COUNT OUT.docx --ppr the same paragraph with its properties first

The files are built here from the format's rules; nothing is copied from another document.
"""
import sys
import zipfile

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
REL = "http://schemas.openxmlformats.org/package/2006/relationships"

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/word/document.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
    "{comments}</Types>"
)
COMMENTS_TYPE = (
    '<Override PartName="/word/comments.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml"/>'
)
ROOT_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    f'<Relationships xmlns="{REL}"><Relationship Id="rId1" '
    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
    'Target="word/document.xml"/></Relationships>'
)
DOCUMENT_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    f'<Relationships xmlns="{REL}">{{rels}}</Relationships>'
)
COMMENTS_REL = (
    '<Relationship Id="rId1" '
    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="comments.xml"/>'
)


def document(body):
    return (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        f'<w:document xmlns:w="{W}" xmlns:r="{R}"><w:body>{body}</w:body></w:document>'
    )


def commented(count):
    anchors = []
    comments = []
    for i in range(count):
        anchors.append(
            f'<w:commentRangeStart w:id="{i}"/><w:r><w:t xml:space="preserve">word {i} </w:t></w:r>'
            f'<w:commentRangeEnd w:id="{i}"/><w:r><w:commentReference w:id="{i}"/></w:r>'
        )
        comments.append(
            f'<w:comment w:id="{i}" w:author="Reviewer {i % 7}" w:date="2024-01-01T00:00:00Z" w:initials="R">'
            f"<w:p><w:r><w:t>note {i}</w:t></w:r></w:p></w:comment>"
        )
    body = "<w:p>" + "".join(anchors) + "</w:p>"
    parts = {
        "word/document.xml": document(body),
        "word/comments.xml": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        f'<w:comments xmlns:w="{W}">' + "".join(comments) + "</w:comments>",
        "word/_rels/document.xml.rels": DOCUMENT_RELS.format(rels=COMMENTS_REL),
    }
    return parts, COMMENTS_TYPE


def plain_runs(count, properties):
    runs = "".join(f'<w:r><w:t xml:space="preserve">word {i} </w:t></w:r>' for i in range(count))
    ppr = "<w:pPr><w:jc w:val=\"left\"/></w:pPr>" if properties else ""
    parts = {
        "word/document.xml": document(f"<w:p>{ppr}{runs}</w:p>"),
        "word/_rels/document.xml.rels": DOCUMENT_RELS.format(rels=""),
    }
    return parts, ""


def main(argv):
    if len(argv) < 4 or argv[1] not in ("comments", "runs"):
        sys.exit(__doc__)
    kind, count, out = argv[1], int(argv[2]), argv[3]
    if kind == "comments":
        parts, extra = commented(count)
    else:
        parts, extra = plain_runs(count, "--ppr" in argv[4:])
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES.format(comments=extra))
        z.writestr("_rels/.rels", ROOT_RELS)
        for name, text in parts.items():
            z.writestr(name, text)


if __name__ == "__main__":
    main(sys.argv)
