#!/usr/bin/python3
"""Makes letter.docx: a short letter with hidden content to clean
(document properties, a reviewer's comment, a hidden run)."""
import datetime
import io
import sys
import zipfile

import docx
from docx.oxml.ns import qn
from docx.oxml import OxmlElement

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"

document = docx.Document()
props = document.core_properties
props.author = "Pim Fictief"
props.last_modified_by = "P. Fictief"
props.title = "Offer to Acme B.V."
props.comments = "Draft 3, do not send the price table"
props.keywords = "confidential; pricing"
props.created = datetime.datetime(2024, 3, 1, 9, 30)
props.modified = datetime.datetime(2024, 3, 4, 17, 5)

document.add_paragraph("Dear Ms Voorbeeld,")
paragraph = document.add_paragraph("Thank you for your order of 12 March. ")
hidden = paragraph.add_run("Internal: margin 42 percent.")
hidden.font.hidden = True
document.add_paragraph("Kind regards,")
document.add_paragraph("Pim Fictief")

# Anchor a comment around the second paragraph's first run.
body_paragraph = document.paragraphs[1]._p
start = OxmlElement("w:commentRangeStart")
start.set(qn("w:id"), "0")
end = OxmlElement("w:commentRangeEnd")
end.set(qn("w:id"), "0")
reference_run = OxmlElement("w:r")
reference = OxmlElement("w:commentReference")
reference.set(qn("w:id"), "0")
reference_run.append(reference)
first_run = body_paragraph.find(qn("w:r"))
first_run.addprevious(start)
first_run.addnext(end)
end.addnext(reference_run)

buffer = io.BytesIO()
document.save(buffer)

comments = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    f'<w:comments xmlns:w="{W}"><w:comment w:id="0" w:author="Jan Reviewer" w:initials="JR" '
    'w:date="2024-03-04T16:00:00Z"><w:p><w:r><w:t>Check the discount with legal first.</w:t></w:r></w:p>'
    "</w:comment></w:comments>"
)
source = zipfile.ZipFile(io.BytesIO(buffer.getvalue()))
out_path = sys.argv[1] if len(sys.argv) > 1 else "letter.docx"
with zipfile.ZipFile(out_path, "w", zipfile.ZIP_DEFLATED) as target:
    for item in source.infolist():
        data = source.read(item.filename)
        if item.filename == "[Content_Types].xml":
            data = data.replace(
                b"</Types>",
                b'<Override PartName="/word/comments.xml" ContentType="application/'
                b'vnd.openxmlformats-officedocument.wordprocessingml.comments+xml"/></Types>',
            )
        elif item.filename == "word/_rels/document.xml.rels":
            data = data.replace(
                b"</Relationships>",
                b'<Relationship Id="rIdComments1" Type="http://schemas.openxmlformats.org/officeDocument/'
                b'2006/relationships/comments" Target="comments.xml"/></Relationships>',
            )
        fixed = zipfile.ZipInfo(item.filename, date_time=(2024, 3, 4, 17, 5, 0))
        fixed.compress_type = zipfile.ZIP_DEFLATED
        target.writestr(fixed, data)
    fixed = zipfile.ZipInfo("word/comments.xml", date_time=(2024, 3, 4, 17, 5, 0))
    fixed.compress_type = zipfile.ZIP_DEFLATED
    target.writestr(fixed, comments)
