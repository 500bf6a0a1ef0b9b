#!/usr/bin/python3
"""Writes the small seed inputs of the fuzz targets whose formats have no fixture files.

    make_fuzz_seeds.py [SOURCE_ROOT]

Each target's seeds go to <lib>/fuzz/seeds-<Target>/ (named in its .seeds file beside the
shared corpora). Every seed is built here from the format's own rules; none is taken from a file.
"""
import base64
import plistlib
import struct
import sys
import zlib
from pathlib import Path


def le16(v):
    return struct.pack("<H", v & 0xFFFF)


def le32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def write(folder, name, data):
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode())


# --- PDF syntax ---------------------------------------------------------------------------------

PDF_SNIPPETS = {
    "dict": b"<< /Type /Page /MediaBox [0 0 612.5 -792] /Name (Jane \\(Doe\\)\\101) /Hex <4a616e65> /N null >>",
    "nested": b"[[[<< /A [1 2 R 3 0 R] >>]]] true false -0.5 +.25 /#41#42 %comment\r\n(x\\\ny)",
    "keywords": b"1 0 obj << /Length 5 >> stream\nhello\nendstream endobj xref trailer startxref",
    "strings": b"(unbalanced (nested) \\t\\b\\f\\ddd\\0\\777) <0 1 2 3 f F> <> ()",
    "names": b"/ /a#20b /#00 /\x80\xff /very-long-name-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
}


def lzw_encode(data, early=1):
    table = {bytes([i]): i for i in range(256)}
    next_code, width = 258, 9
    bits, nbits, out = 0, 0, bytearray()

    def emit(code):
        nonlocal bits, nbits
        bits = (bits << width) | code
        nbits += width
        while nbits >= 8:
            nbits -= 8
            out.append((bits >> nbits) & 0xFF)

    emit(256)
    w = b""
    for byte in data:
        wc = w + bytes([byte])
        if wc in table:
            w = wc
            continue
        emit(table[w])
        table[wc] = next_code
        next_code += 1
        if next_code + early > (1 << width) and width < 12:
            width += 1
        w = bytes([byte])
    if w:
        emit(table[w])
    emit(257)
    if nbits:
        out.append((bits << (8 - nbits)) & 0xFF)
    return bytes(out)


def run_length(data):
    out = bytearray()
    for i in range(0, len(data), 100):
        chunk = data[i:i + 100]
        out += bytes([len(chunk) - 1]) + chunk
    return bytes(out + b"\xfe" + b"z" + b"\x80")


def filters(root):
    text = b"BT /F1 12 Tf 72 720 Td (Jane Example, 12 Main Street) Tj ET\n" * 4
    rows = bytes([2, 1, 2, 3, 4, 2, 0, 0, 0, 1, 2, 5, 6, 7, 8])  # PNG Up rows of 4 columns
    plain = b"\x00\x00\x00\x00"      # no predictor
    png = b"\x80\x11\x03\x00"         # PNG predictor, 1 colour, 8 bits, 4 columns
    tiff = b"\x80\x11\x03\x00".replace(b"\x80", b"\x80", 1)
    seeds = {
        "FlateDecode": [plain + zlib.compress(text), png + zlib.compress(rows), plain + zlib.compress(text)[:-6]],
        "LZWDecode": [plain + lzw_encode(text), b"\x00\x00\x00\x10" + lzw_encode(text, early=0), png + lzw_encode(rows)],
        "ASCII85Decode": [plain + base64.a85encode(text) + b"~>", plain + b"<~" + base64.a85encode(b"\0\0\0\0abc") + b"~>",
                          plain + b"z z !!~>"],
        "ASCIIHexDecode": [plain + text.hex().encode() + b">", plain + b"4a 61\n6e6>", png + rows.hex().encode()],
        "RunLengthDecode": [plain + run_length(text), png + run_length(rows)],
    }
    for name, items in seeds.items():
        folder = root / "pdf-syntax" / "fuzz" / f"seeds-FuzzFilter{name[:-6]}"
        for i, item in enumerate(items):
            write(folder, f"{i}.bin", item)
    chain = root / "pdf-syntax" / "fuzz" / "seeds-FuzzFilterChain"
    write(chain, "flate", b"<< /Filter /FlateDecode /Length 9 >>stream\n" + zlib.compress(text))
    write(chain, "two", b"<< /Filter [/AHx /Fl] >>stream\n" + zlib.compress(text).hex().encode() + b">")
    write(chain, "predictor", b"<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >> >>stream\n"
          + zlib.compress(rows))
    write(chain, "tiff", b"<< /Filter [/LZW] /DecodeParms [<< /Predictor 2 /Colors 3 /BitsPerComponent 4 /Columns 5 >>]"
          b" >>stream\n" + lzw_encode(bytes(range(60))))
    write(chain, "opaque", b"<< /Filter [/A85 /DCTDecode] >>stream\n" + base64.a85encode(b"\xff\xd8\xff") + b"~>")
    write(chain, "crypt", b"<< /Filter [/Crypt /RL] /DecodeParms [<< /Name /Identity >> null] >>stream\n" + run_length(text))
    objects = root / "pdf-syntax" / "fuzz" / "seeds-FuzzObjectParser"
    lexer = root / "pdf-syntax" / "fuzz" / "seeds-FuzzLexer"
    for name, snippet in PDF_SNIPPETS.items():
        write(objects, name, snippet)
        write(lexer, name, snippet)
    strings = root / "pdf-syntax" / "fuzz" / "seeds-FuzzTextString"
    write(strings, "utf16be", b"\xfe\xff" + "Jäne Ëxample 😀".encode("utf-16-be"))
    write(strings, "utf16le", b"\xff\xfe" + "Jäne".encode("utf-16-le"))
    write(strings, "utf8", b"\xef\xbb\xbf" + "Jäne".encode())
    write(strings, "pdfdoc", b"Jane \x80\x8d\x9f\xad\xff")
    write(strings, "date", b"D:20231105143000+01'00'")
    write(strings, "date-short", b"D:1999")
    write(strings, "date-z", b"D:20001231235959Z")


# --- XMP ---------------------------------------------------------------------------------------

XMP = """<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" pdfaid:part="2" pdfaid:conformance="B">
<pdfuaid:part xmlns:pdfuaid="http://www.aiim.org/pdfua/ns/id/">1</pdfuaid:part>
<dc:creator xmlns:dc="http://purl.org/dc/elements/1.1/"><rdf:Seq><rdf:li>Jane &amp; Example</rdf:li></rdf:Seq></dc:creator>
<xmp:CreatorTool xmlns:xmp="http://ns.adobe.com/xap/1.0/"><![CDATA[Writer]]></xmp:CreatorTool>
</rdf:Description></rdf:RDF></x:xmpmeta>
<?xpacket end="w"?>"""


def xmp(root):
    folder = root / "pdf-reader" / "fuzz" / "seeds-FuzzXMPScanner"
    write(folder, "full.xmp", XMP)
    write(folder, "utf16.xmp", XMP.encode("utf-16"))
    write(folder, "doctype.xmp", '<!DOCTYPE x [<!ENTITY a "b">]><x:xmpmeta xmlns:x="adobe:ns:meta/">&a;</x:xmpmeta>')
    write(folder, "resource.xmp", '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
          '<rdf:Description><pdfaid:part xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" rdf:parseType="Resource">'
          '<a:b xmlns:a="urn:a">3</a:b></pdfaid:part></rdf:Description></rdf:RDF>')


# --- DuzaDezi ----------------------------------------------------------------------------------

def varint(n):
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        out.append(b | (0x80 if n else 0))
        if not n:
            return bytes(out)


def field(number, wire, payload):
    key = varint(number << 3 | wire)
    if wire == 0:
        return key + varint(payload)
    if wire == 2:
        return key + varint(len(payload)) + payload
    return key + payload


def snappy_literal(data):
    out = bytearray(varint(len(data)))
    n = len(data) - 1
    if n < 60:
        out.append(n << 2)
    else:
        out.append(60 << 2)
        out.append(n)
    return bytes(out + data)


def duzadezi(root):
    fuzz = root / "DuzaDezi" / "fuzz"
    plists = fuzz / "seeds-FuzzPlist"
    value = {"authors": ["Jane Example", "J. E."], "count": 3, "nested": {"k": [1.5, True, b"\x00\x01"]},
             "when": plistlib.datetime.datetime(2024, 1, 2, 3, 4, 5)}
    write(plists, "list.plist.xml", plistlib.dumps(value, fmt=plistlib.FMT_XML))
    write(plists, "list.plist.bin", plistlib.dumps(value, fmt=plistlib.FMT_BINARY))
    write(plists, "shared.plist.bin", plistlib.dumps([["same"] * 3] * 3, fmt=plistlib.FMT_BINARY))
    write(plists, "text.plist", '{ authors = ("Jane Example", "J. E."); title = "A \\"quoted\\" title"; '
          'data = <0fbd7771>; empty = (); }')
    write(plists, "text-array.plist", '( one, "two", { three = 3; } )')

    snappy = fuzz / "seeds-FuzzSnappy"
    text = b"Jane Example wrote to Jane Example about Jane Example."
    write(snappy, "literal", snappy_literal(text))
    # A literal followed by copies with 1-, 2- and 4-byte offsets.
    copies = varint(5 + 8 + 8 + 8) + bytes([4 << 2]) + b"abcde" + bytes([(4 << 2) | 1 | (0 << 5), 5])
    copies += bytes([(7 << 2) | 2]) + le16(3) + bytes([(7 << 2) | 3]) + le32(13)
    write(snappy, "copies", copies)
    write(snappy, "long-literal", snappy_literal(bytes(range(200))))

    proto = fuzz / "seeds-FuzzProtobuf"
    inner = field(1, 0, 300) + field(2, 2, b"Jane Example") + field(3, 5, le32(7)) + field(4, 1, b"\0" * 8)
    write(proto, "message", field(1, 2, inner) + field(2, 0, 1 << 40) + field(5, 2, field(1, 2, inner)))
    write(proto, "archive", varint(len(inner)) + inner)
    write(proto, "varints", varint(2 ** 63) + varint(0) + varint(127) + varint(128))

    emf_records = []
    # EMR_HEADER with a description, one EMR_COMMENT holding EMF+ records, EMR_EOF.
    desc = "Writer\0Jane Example\0\0".encode("utf-16-le")
    header = le32(1) + le32(0) + le32(0) * 2 + le32(200) + le32(100) + le32(0) * 2 + le32(5000) + le32(2500)
    header += le32(0x464D4520) + le32(0x10000) + le32(0) + le32(0) + le16(1) + le16(0)
    header += le32(len(desc) // 2) + le32(108) + le32(0) + le32(1920) + le32(1080) + le32(508) + le32(285)
    header += le32(0) + le32(0) + le32(0) + le32(508000) + le32(285000)
    header += desc
    while len(header) % 4:
        header += b"\0"
    header = header[:4] + le32(len(header)) + header[8:]
    emfplus_header = le16(0x4001) + le16(1) + le32(28) + le32(16) + le32(0xDBC01002) + le32(1) + le32(96) + le32(96)
    emfplus_eof = le16(0x4002) + le16(0) + le32(12) + le32(0)
    plus = b"EMF+" + emfplus_header + emfplus_eof
    comment = le32(70) + le32(8 + 4 + len(plus)) + le32(len(plus)) + plus
    rect = le32(43) + le32(24) + le32(10) + le32(10) + le32(100) + le32(50)
    eof = le32(14) + le32(20) + le32(0) + le32(16) + le32(20)
    body = header + comment + rect + eof
    body = body[:48] + le32(len(body)) + le32(4) + body[56:]
    emf = fuzz / "seeds-FuzzStripEMF"
    write(emf, "described.emf", body)
    write(fuzz / "seeds-FuzzStripEMFPlus", "plus", plus)
    write(fuzz / "seeds-FuzzStripEMFPlus", "object", le16(0x4008) + le16(0x0100) + le32(24) + le32(12)
          + le32(0xDBC01002) + le32(0) + le32(0xFF000000))

    # A placeable WMF: the 22-byte placeable header, the 18-byte standard header, records, end.
    records = le32(5) + le16(0x020B) + le16(0) + le16(0)        # SetWindowOrg
    records += le32(5) + le16(0x020C) + le16(100) + le16(200)   # SetWindowExt
    text = b"Jane"
    records += le32(3 + 1 + 2 + 2) + le16(0x0521) + le16(len(text)) + text + le16(10) + le16(10)  # TextOut
    records += le32(3) + le16(0)                                # end
    std = le16(1) + le16(9) + le16(0x0300) + le32((18 + len(records)) // 2) + le16(0) + le32(8) + le16(0)
    placeable = le32(0x9AC6CDD7) + le16(0) + le16(0) + le16(0) + le16(200) + le16(100) + le16(1440) + le32(0)
    checksum = 0
    for i in range(0, 20, 2):
        checksum ^= struct.unpack("<H", placeable[i:i + 2])[0]
    write(fuzz / "seeds-FuzzStripWMF", "placeable.wmf", placeable + le16(checksum) + std + records)
    write(fuzz / "seeds-FuzzStripWMF", "plain.wmf", std + records)

    css = fuzz / "seeds-FuzzSVGStyle"
    write(css, "import", '@import url("https://example.org/a.css"); rect { fill: url(#grad) }')
    write(css, "background", 'g{background:url(data:image/png;base64,iVBORw0KGgo=)} /* c */ a::after{content:"\\41 x"}')
    write(css, "escapes", "@font-face{src:u\\72l('http://x/f.woff')}\n@media print{b{color:red}}")
    write(css, "declarations", "fill:red;stroke:url( 'file:///etc/passwd' );filter:url(#f)")


def pictures(root):
    """Small pictures carrying the metadata stripping must remove (Pillow writes them)."""
    import io

    from PIL import Image, PngImagePlugin

    fuzz = root / "DuzaDezi" / "fuzz"
    image = Image.new("RGB", (8, 6), (200, 30, 40))
    exif = Image.Exif()
    exif[0x010F] = "Camera Maker"      # Make
    exif[0x013B] = "Jane Example"      # Artist
    exif[0x9286] = "user comment"      # UserComment

    def save(fmt, **options):
        out = io.BytesIO()
        image.save(out, fmt, **options)
        return out.getvalue()

    write(fuzz / "seeds-FuzzStripJPEG", "exif.jpg", save("JPEG", exif=exif.tobytes(), comment=b"Jane"))
    write(fuzz / "seeds-FuzzStripJPEG", "progressive.jpg", save("JPEG", progressive=True, quality=50))
    info = PngImagePlugin.PngInfo()
    info.add_text("Author", "Jane Example")
    info.add_itxt("Comment", "Jäne", lang="de")
    info.add_text("Software", "x", zip=True)
    write(fuzz / "seeds-FuzzStripPNG", "text.png", save("PNG", pnginfo=info, exif=exif.tobytes()))
    write(fuzz / "seeds-FuzzStripPNG", "palette.png", save("PNG", optimize=True, bits=4))
    write(fuzz / "seeds-FuzzStripGIF", "comment.gif", save("GIF", comment=b"Jane Example"))
    write(fuzz / "seeds-FuzzStripWebP", "exif.webp", save("WEBP", exif=exif.tobytes(), xmp=b"<x:xmpmeta/>"))
    write(fuzz / "seeds-FuzzStripWebP", "lossless.webp", save("WEBP", lossless=True))
    write(fuzz / "seeds-FuzzStripBMP", "plain.bmp", save("BMP"))


def detect(root):
    folder = root / "CalverinDetect" / "fuzz" / "seeds-FuzzAnalyzeText"
    write(folder, "contact", "Jane Example\njane.example@example.org\n+31 20 123 4567\nIBAN NL91ABNA0417164300\n"
          "192.168.1.20 on 12 March 2023\n")
    write(folder, "ids", "BSN 111222333\nSSN 123-45-6789\nCard 4111 1111 1111 1111\nECLI:NL:HR:2020:1234\n"
          "Passport: X1234567\nDate of birth: 01/02/1980\n")
    write(folder, "scripts", "Иван Петров\n王小明 先生\nمحمد\nΓιώργος Παπαδόπουλος\nJosé Álvarez-Núñez\n")
    write(folder, "secrets", "AKIAIOSFODNN7EXAMPLE\nghp_0123456789abcdefghijABCDEFGHIJ012345\n"
          "-----BEGIN RSA PRIVATE KEY-----\nMIIB\n-----END RSA PRIVATE KEY-----\n")


def sealed_records(root):
    """Files of the sealed review record's shape: a 12-byte nonce, the sealed text and a 16-byte tag.

    The target seals under a key it makes at start, so no seed opens; they give the fuzzer the
    sizes the loader tells apart (too short, the bare minimum, a sealed text of some length)."""
    folder = root / "CalverinKit" / "fuzz" / "seeds-FuzzSealedRecord"
    state = 0x2545F491

    def noise(n):
        nonlocal state
        out = bytearray()
        for _ in range(n):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            out.append(state >> 16 & 0xFF)
        return bytes(out)

    write(folder, "empty", b"")
    write(folder, "one-short", noise(27))
    write(folder, "bare", noise(12) + noise(16))
    write(folder, "short-text", noise(12) + b'{"pages":[1,2,3]}' + noise(16))
    write(folder, "longer", noise(12) + noise(300) + noise(16))
    write(folder, "zeros", bytes(12 + 64 + 16))


def main(root):
    root = Path(root)
    filters(root)
    xmp(root)
    duzadezi(root)
    pictures(root)
    detect(root)
    sealed_records(root)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
