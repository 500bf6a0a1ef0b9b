#!/usr/bin/python3
"""Writes the guided tour's sample documents into resources/Tour Samples/{en,nl,fr}/.

Every person, address, phone number, identity number and bank account below is invented for the
tour. Phone numbers come from ranges set aside for fiction where a country has one, identity and
bank numbers carry valid check digits so that the detectors treat them as real ones.

The output is byte-for-byte the same on every run: fixed dates, no fresh document identifiers,
fixed zip entry times. Run: /usr/bin/python3 tools/make-tour-samples.py [output folder]
"""
import io
import os
import sys
import zipfile

import fitz  # PyMuPDF
from stdnum import iban

FIXED_DATE = "D:20250303090000Z"
ZIP_TIME = (2025, 3, 3, 9, 0, 0)


def with_iban_check(country, bban):
    code = country + "00" + bban
    checked = country + iban.calc_check_digits(code) + bban
    iban.validate(checked)
    return iban.format(checked)


def nir_with_key(digits13):
    return digits13 + "%02d" % (97 - int(digits13) % 97)


def bsn_valid(number):
    weights = [9, 8, 7, 6, 5, 4, 3, 2, -1]
    return sum(int(d) * w for d, w in zip(number, weights)) % 11 == 0


BSN = "123456782"
assert bsn_valid(BSN)
NIR = nir_with_key("2850369123456")

SAMPLES = {
    "en": {
        "names": ("Grievance memo.pdf", "Witness statement (scan).pdf", "Rota change email.pdf",
                  "Investigation notes.docx"),
        "memo_title": "Grievance memo",
        "memo": [
            "To: HR casework team",
            "From: Dana Whitcombe, Employee Relations",
            "Date: 3 March 2025",
            "Subject: Grievance raised by Priya Okonjo-Hale",
            "",
            "Priya Okonjo-Hale, of 14 Larkspur Row, Millbridge MB4 7QT, raised a formal grievance",
            "on 28 February about the rota change made by her line manager, Tomas Verrall.",
            "She can be reached on 07700 900417 or at priya.okonjo@example.org.",
            "National Insurance number: QQ 12 34 56 C.",
            "",
            "Ms Okonjo-Hale asks that the overtime she lost be paid into her salary account,",
            "IBAN " + with_iban_check("GB", "NWBK60161349027315") + ".",
            "",
            "Tomas Verrall (07700 900862) will be interviewed on 10 March. The witness,",
            "Gareth Pemberly of 3 Ashdown Close, Millbridge MB2 9LF, has given a statement.",
        ],
        "statement_title": "Witness statement",
        "statement": [
            "Witness statement of Gareth Pemberly",
            "3 Ashdown Close, Millbridge MB2 9LF",
            "",
            "On 24 February I was on the early shift with Priya Okonjo-Hale.",
            "Tomas Verrall told her in front of the team that her shifts",
            "would move to nights from the next week. She said she could not",
            "change her childcare at such short notice.",
            "",
            "I can be reached on 07700 900251.",
            "",
            "Signed: G. Pemberly        Date: 5 March 2025",
        ],
        "email_title": "Rota change",
        "email": [
            "From: Tomas Verrall <t.verrall@example.org>",
            "To: Priya Okonjo-Hale <priya.okonjo@example.org>",
            "Cc: Dana Whitcombe <d.whitcombe@example.org>",
            "Date: 21 February 2025 16:42",
            "Subject: Rota change from 3 March",
            "",
            "Hi Priya,",
            "",
            "From 3 March you are on the night rota, Monday to Thursday.",
            "Gareth Pemberly will cover your early shifts.",
            "Call me on 07700 900862 if you want to talk it through.",
            "",
            "Tomas",
        ],
        "notes_author": "Dana Whitcombe",
        "notes": [
            "Investigation notes: grievance of Priya Okonjo-Hale",
            "Interview with Tomas Verrall on 10 March. He says the rota change was agreed with",
            "the site manager and announced on 21 February.",
        ],
        "notes_deleted": "He was not aware of her childcare arrangements.",
        "notes_inserted": "He knew of her childcare arrangements from an earlier meeting.",
        "notes_comment": "Check this against Gareth Pemberly's statement.",
    },
    "nl": {
        "names": ("Klachtmemo.pdf", "Getuigenverklaring (scan).pdf", "E-mail roosterwijziging.pdf",
                  "Onderzoeksnotities.docx"),
        "memo_title": "Klachtmemo",
        "memo": [
            "Aan: team personeelszaken",
            "Van: Femke Stadhouder, arbeidsverhoudingen",
            "Datum: 3 maart 2025",
            "Onderwerp: klacht van Maartje Oosterhuis",
            "",
            "Maartje Oosterhuis, Kwikstaartlaan 18, 3581 ZB Utrecht, diende op 28 februari een",
            "formele klacht in over de roosterwijziging door haar leidinggevende, Joost van Dellen.",
            "Zij is bereikbaar op 06 1234 5678 of via m.oosterhuis@example.org.",
            "Burgerservicenummer: " + BSN + ".",
            "",
            "Mevrouw Oosterhuis vraagt de gemiste overuren over te maken op haar salarisrekening,",
            "IBAN " + with_iban_check("NL", "ABNA0417164300") + ".",
            "",
            "Joost van Dellen (06 8765 4321) wordt op 10 maart gehoord. De getuige,",
            "Ruud Kamphorst, Lijsterbeslaan 7, 3582 AK Utrecht, heeft een verklaring afgelegd.",
        ],
        "statement_title": "Getuigenverklaring",
        "statement": [
            "Getuigenverklaring van Ruud Kamphorst",
            "Lijsterbeslaan 7, 3582 AK Utrecht",
            "",
            "Op 24 februari had ik de vroege dienst met Maartje Oosterhuis.",
            "Joost van Dellen zei haar waar het team bij was dat haar diensten",
            "vanaf de week erna naar de nacht gingen. Zij zei dat zij haar",
            "kinderopvang niet zo snel kon regelen.",
            "",
            "Ik ben bereikbaar op 06 2468 1357.",
            "",
            "Getekend: R. Kamphorst        Datum: 5 maart 2025",
        ],
        "email_title": "Roosterwijziging",
        "email": [
            "Van: Joost van Dellen <j.vandellen@example.org>",
            "Aan: Maartje Oosterhuis <m.oosterhuis@example.org>",
            "Cc: Femke Stadhouder <f.stadhouder@example.org>",
            "Datum: 21 februari 2025 16:42",
            "Onderwerp: roosterwijziging vanaf 3 maart",
            "",
            "Hoi Maartje,",
            "",
            "Vanaf 3 maart sta je op het nachtrooster, maandag tot en met donderdag.",
            "Ruud Kamphorst neemt je vroege diensten over.",
            "Bel me op 06 8765 4321 als je erover wilt praten.",
            "",
            "Joost",
        ],
        "notes_author": "Femke Stadhouder",
        "notes": [
            "Onderzoeksnotities: klacht van Maartje Oosterhuis",
            "Gesprek met Joost van Dellen op 10 maart. Hij zegt dat de roosterwijziging met de",
            "vestigingsmanager was afgesproken en op 21 februari is aangekondigd.",
        ],
        "notes_deleted": "Hij wist niets van haar kinderopvang.",
        "notes_inserted": "Hij wist van haar kinderopvang uit een eerder gesprek.",
        "notes_comment": "Naast de verklaring van Ruud Kamphorst leggen.",
    },
    "fr": {
        "names": ("Note interne.pdf", "D\u00e9claration de t\u00e9moin (scan).pdf",
                  "E-mail changement de planning.pdf", "Notes de l\u2019enqu\u00eatrice.docx"),
        "memo_title": "Note interne",
        "memo": [
            "\u00c0 : service des ressources humaines",
            "De : Ang\u00e8le Vasseur, relations sociales",
            "Date : 3 mars 2025",
            "Objet : r\u00e9clamation de Camille Duret-Lemoine",
            "",
            "Camille Duret-Lemoine, 27 rue des Tilleuls, 69004 Lyon, a d\u00e9pos\u00e9 le 28 f\u00e9vrier",
            "une r\u00e9clamation contre le changement de planning d\u00e9cid\u00e9 par son responsable,",
            "Olivier Sarrazin. Elle est joignable au 06 39 98 41 27 ou \u00e0 c.duret@example.org.",
            "Num\u00e9ro de s\u00e9curit\u00e9 sociale : " + " ".join(
                [NIR[0], NIR[1:3], NIR[3:5], NIR[5:7], NIR[7:10], NIR[10:13], NIR[13:]]) + ".",
            "",
            "Mme Duret-Lemoine demande que les heures suppl\u00e9mentaires perdues soient vers\u00e9es",
            "sur son compte, IBAN " + with_iban_check("FR", "20041010050500013M02606") + ".",
            "",
            "Olivier Sarrazin (06 39 98 55 10) sera entendu le 10 mars. Le t\u00e9moin,",
            "Bastien Roucoule, 4 impasse des Glycines, 69005 Lyon, a fait une d\u00e9claration.",
        ],
        "statement_title": "D\u00e9claration de t\u00e9moin",
        "statement": [
            "D\u00e9claration de Bastien Roucoule",
            "4 impasse des Glycines, 69005 Lyon",
            "",
            "Le 24 f\u00e9vrier, j'\u00e9tais de l'\u00e9quipe du matin avec Camille Duret-Lemoine.",
            "Olivier Sarrazin lui a dit devant l'\u00e9quipe que ses horaires",
            "passeraient de nuit d\u00e8s la semaine suivante. Elle a r\u00e9pondu",
            "qu'elle ne pouvait pas changer sa garde d'enfants si vite.",
            "",
            "Je suis joignable au 06 39 98 72 04.",
            "",
            "Sign\u00e9 : B. Roucoule        Date : 5 mars 2025",
        ],
        "email_title": "Changement de planning",
        "email": [
            "De : Olivier Sarrazin <o.sarrazin@example.org>",
            "\u00c0 : Camille Duret-Lemoine <c.duret@example.org>",
            "Cc : Ang\u00e8le Vasseur <a.vasseur@example.org>",
            "Date : 21 f\u00e9vrier 2025 16:42",
            "Objet : changement de planning \u00e0 partir du 3 mars",
            "",
            "Bonjour Camille,",
            "",
            "\u00c0 partir du 3 mars, vous \u00eates de nuit, du lundi au jeudi.",
            "Bastien Roucoule reprendra vos horaires du matin.",
            "Appelez-moi au 06 39 98 55 10 si vous voulez en parler.",
            "",
            "Olivier",
        ],
        "notes_author": "Ang\u00e8le Vasseur",
        "notes": [
            "Notes d'enqu\u00eate : r\u00e9clamation de Camille Duret-Lemoine",
            "Entretien avec Olivier Sarrazin le 10 mars. Il indique que le changement de planning",
            "avait \u00e9t\u00e9 convenu avec le directeur du site et annonc\u00e9 le 21 f\u00e9vrier.",
        ],
        "notes_deleted": "Il ignorait tout de sa garde d'enfants.",
        "notes_inserted": "Il connaissait sa garde d'enfants depuis un entretien pr\u00e9c\u00e9dent.",
        "notes_comment": "\u00c0 comparer avec la d\u00e9claration de Bastien Roucoule.",
    },
}

A4 = fitz.paper_rect("a4")


def text_page(doc, title, lines):
    page = doc.new_page(width=A4.width, height=A4.height)
    page.insert_text((72, 90), title, fontname="hebo", fontsize=18)
    y = 130
    for line in lines:
        if line:
            page.insert_text((72, y), line, fontname="helv", fontsize=10.5)
        y += 17
    return page


def finished(doc, title, author):
    doc.set_metadata({"title": title, "author": author, "creator": "Calverin tour samples", "producer": "",
                      "creationDate": FIXED_DATE, "modDate": FIXED_DATE, "subject": "", "keywords": ""})
    data = doc.tobytes(garbage=4, deflate=True, no_new_id=True)
    doc.close()
    return data


def text_pdf(title, lines, author):
    doc = fitz.open()
    text_page(doc, title, lines)
    return finished(doc, title, author)


def scan_pdf(title, lines):
    # Drawn as text, photographed into a greyscale picture, and only the picture kept: no text layer.
    source = fitz.open()
    text_page(source, title, lines)
    pix = source[0].get_pixmap(dpi=150, colorspace=fitz.csGRAY)
    png = pix.tobytes("png")
    source.close()
    doc = fitz.open()
    page = doc.new_page(width=A4.width, height=A4.height)
    page.insert_image(page.rect, stream=png)
    return finished(doc, title, "")


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'


def notes_docx(sample):
    author = esc(sample["notes_author"])
    when = "2025-03-10T14:00:00Z"
    paras = []
    title, first, second = sample["notes"]
    paras.append('<w:p><w:pPr><w:pStyle w:val="Title"/></w:pPr><w:r><w:t>%s</w:t></w:r></w:p>' % esc(title))
    paras.append(
        '<w:p><w:commentRangeStart w:id="0"/><w:r><w:t xml:space="preserve">%s %s</w:t></w:r>'
        '<w:commentRangeEnd w:id="0"/><w:r><w:commentReference w:id="0"/></w:r></w:p>' % (esc(first), esc(second)))
    paras.append(
        '<w:p><w:del w:id="1" w:author="%s" w:date="%s"><w:r><w:delText xml:space="preserve">%s</w:delText></w:r></w:del>'
        '<w:ins w:id="2" w:author="%s" w:date="%s"><w:r><w:t xml:space="preserve">%s</w:t></w:r></w:ins></w:p>'
        % (author, when, esc(sample["notes_deleted"]), author, when, esc(sample["notes_inserted"])))
    document = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:document %s><w:body>%s'
                '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" '
                'w:left="1440" w:header="708" w:footer="708" w:gutter="0"/></w:sectPr></w:body></w:document>'
                % (W, "".join(paras)))
    comments = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:comments %s>'
                '<w:comment w:id="0" w:author="%s" w:date="%s" w:initials="%s"><w:p><w:r><w:t>%s</w:t></w:r></w:p>'
                '</w:comment></w:comments>'
                % (W, author, when, "".join(p[0] for p in sample["notes_author"].split()), esc(sample["notes_comment"])))
    styles = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:styles %s>'
              '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>'
              '<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/>'
              '<w:rPr><w:b/><w:sz w:val="32"/></w:rPr></w:style></w:styles>' % W)
    content_types = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/word/document.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
        '<Override PartName="/word/styles.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>'
        '<Override PartName="/word/comments.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml"/>'
        '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>'
        '<Override PartName="/docProps/app.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/></Types>')
    rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
            'Target="word/document.xml"/>'
            '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" '
            'Target="docProps/core.xml"/>'
            '<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" '
            'Target="docProps/app.xml"/></Relationships>')
    doc_rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" '
                'Target="styles.xml"/>'
                '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" '
                'Target="comments.xml"/></Relationships>')
    core = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" '
            'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
            '<dc:title>%s</dc:title><dc:creator>%s</dc:creator><cp:lastModifiedBy>%s</cp:lastModifiedBy>'
            '<dcterms:created xsi:type="dcterms:W3CDTF">2025-03-10T13:00:00Z</dcterms:created>'
            '<dcterms:modified xsi:type="dcterms:W3CDTF">%s</dcterms:modified></cp:coreProperties>'
            % (esc(title), author, author, when))
    app = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">'
           '<Application>Calverin tour samples</Application></Properties>')
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, body in (("[Content_Types].xml", content_types), ("_rels/.rels", rels),
                           ("word/document.xml", document), ("word/_rels/document.xml.rels", doc_rels),
                           ("word/styles.xml", styles), ("word/comments.xml", comments),
                           ("docProps/core.xml", core), ("docProps/app.xml", app)):
            info = zipfile.ZipInfo(name, date_time=ZIP_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, body.encode("utf-8"))
    return out.getvalue()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "Tour Samples")
    for language, sample in SAMPLES.items():
        folder = os.path.join(root, language)
        os.makedirs(folder, exist_ok=True)
        memo, statement, email, notes = sample["names"]
        files = {
            memo: text_pdf(sample["memo_title"], sample["memo"], sample["notes_author"]),
            statement: scan_pdf(sample["statement_title"], sample["statement"]),
            email: text_pdf(sample["email_title"], sample["email"], ""),
            notes: notes_docx(sample),
        }
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
