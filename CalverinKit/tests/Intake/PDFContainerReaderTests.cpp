/*
 * Runs the container reader over small PDF texts built in memory and compares its counts, object
 * texts and parsed values with exact expectations. Builder appends numbered objects and notes
 * where each one starts; its finish turns those notes into the table, trailer and end marker, so a
 * test can spoil one detail of an otherwise consistent file. The judgement of a whole file by
 * unexamined comes first, then the scans for objects, tables, references and values beneath it,
 * and at the end random damage and oversized input. The tests share no state and can run in any
 * order.
 */
#include <calverin/kit/Intake/PDFContainerReader.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace pdf_container_reader_tests {

using namespace calverin::kit;
namespace R = calverin::kit::PDFContainerReader;

namespace {

// Points into the string's own storage, so the string has to outlive what is read through it. A
// temporary lasts to the end of the full expression, enough for a call that returns counts; a test
// that keeps a text view gives the file a name first.
R::ByteView bytes(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// A small classic PDF assembled from object bodies ("<< … >>" or "<< … >>\nstream\n…\nendstream"),
// with a correct table unless told otherwise.
struct Builder {
  // The header is nine bytes long, so the first object added starts at offset 9.
  std::string text = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  // The offset is noted before the body is appended, and the number is the object's place in that
  // list, counted from 1. The trailer names object 1 as the root, so what is added first decides
  // where reachability starts.
  std::size_t add(const std::string& body) {
    offsets.push_back(text.size());
    text += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    return offsets.size();
  }
  // Leaves the builder as it was, so offsets can still be read afterwards. The extra trailer text
  // lands inside the dictionary right after "1 0 R" and has to bring its own leading space;
  // afterEOF replaces the final line end.
  std::string finish(const std::string& trailerExtra = "", const std::string& afterEOF = "\n") {
    const std::size_t xref = text.size();
    std::string out = text + "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    // An entry is 20 bytes: ten digits, a space, five digits, a space, "n", a space and the line
    // feed. With the closing null it takes 21 of the 32.
    char line[32];
    for (auto o : offsets) {
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
      out += line;
    }
    // Size counts the free entry 0 as well, so four objects give 5.
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R" + trailerExtra +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF" + afterEOF;
    return out;
  }
};

std::string simpleFile(const std::string& afterEOF = "\n") {
  Builder b;
  b.add("<< /Type /Catalog /Pages 2 0 R >>");
  b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add("<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
  b.add("<< /Length 5 >>\nstream\nq Q\nQ\nendstream");
  return b.finish("", afterEOF);
}

}  // namespace

TEST(PDFContainerReader, TrailingBytesAfterTheLastMarker) {
  struct Case {
    std::string after;
    // One line end after the marker, of whichever kind, is part of a normal ending and counts as
    // 0. That holds only when nothing else follows: two line feeds count as 2, not 1.
    std::int64_t expected;
  } cases[] = {{"", 0}, {"\n", 0}, {"\r\n", 0}, {"\r", 0}, {"\n\n", 2}, {" junk", 5}};
  for (const auto& c : cases) {
    const auto u = R::unexamined(bytes(simpleFile(c.after)));
    EXPECT_EQ(u.trailingBytes, c.expected) << c.after.size();
    EXPECT_TRUE(u.objectsJudged);
    EXPECT_EQ(u.unlistedObjects, 0);
    EXPECT_EQ(u.unreachableObjects, 0);
  }
  // Without a marker there is no place to count from, so the count is 0, and the objects are
  // reported as not judged instead of as faultless.
  EXPECT_EQ(R::unexamined(bytes("no marker at all")).trailingBytes, 0);
  EXPECT_FALSE(R::unexamined(bytes("no marker at all")).objectsJudged);
}

TEST(PDFContainerReader, ProblemTexts) {
  // The values are, in order, trailing bytes, unlisted objects, unreachable objects and whether
  // objects were judged. A count of zero adds no text, and a count of one takes the singular.
  EXPECT_EQ(
      (R::Unexamined{1, 2, 0, true}.problems()),
      (std::vector<std::string>{"1 byte after the end-of-file marker", "2 objects not in the cross-reference table"}));
  EXPECT_EQ((R::Unexamined{2, 0, 1, true}.problems()),
            (std::vector<std::string>{"2 bytes after the end-of-file marker", "1 object the trailer does not reach"}));
  EXPECT_TRUE(R::Unexamined{}.problems().empty());
}

TEST(PDFContainerReader, StreamsAndObjectStreamsAreNotJudged) {
  Builder b;
  b.add("<< /Type /Catalog /Pages 2 0 R >>");
  // An object stream can hold objects that have no "obj" header of their own, so counts taken from
  // headers and the table would mislead. The object counts stay 0, while the trailing byte is
  // still reported.
  b.add("<< /Type /ObjStm /N 1 /First 4 /Length 0 >>\nstream\n\nendstream");
  auto u = R::unexamined(bytes(b.finish("", " ")));
  EXPECT_FALSE(u.objectsJudged);
  EXPECT_EQ(u.unlistedObjects, 0);
  EXPECT_EQ(u.trailingBytes, 1);
  EXPECT_EQ(u.problems(), std::vector<std::string>{"1 byte after the end-of-file marker"});

  // The table here is a classic one, but the XRefStm entry in the trailer points to further
  // entries in a stream, which is enough to withhold the judgement.
  Builder hybrid;
  hybrid.add("<< /Type /Catalog >>");
  EXPECT_FALSE(R::unexamined(bytes(hybrid.finish(" /XRefStm 9"))).objectsJudged);

  // Only a cross-reference stream: no classic table at all.
  const std::string xrefStream =
      "%PDF-1.7\n1 0 obj\n<< /Type /XRef /Size 2 /Length 0 >>\nstream\n\nendstream\nendobj\nstartxref\n9\n%%EOF\n";
  EXPECT_FALSE(R::unexamined(bytes(xrefStream)).objectsJudged);
}

TEST(PDFContainerReader, UnlistedAndUnreachableObjects) {
  Builder b;
  b.add("<< /Type /Catalog /Pages 2 0 R >>");
  b.add("<< /Type /Pages /Kids [] /Count 0 >>");
  b.add("<< /Orphan true >>");  // listed but nothing refers to it
  std::string file = b.finish();
  // An object appended after the end, with the number of the catalog and a second offset no
  // table lists: one unlisted object, and its reference to 3 joins the catalog's own list.
  file += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R /Extra 3 0 R >>\nendobj\n";
  // References are pooled by object number, not by copy. Both bodies numbered 1 count for the
  // root, so 1 reaches 2 and, through the appended copy, 3; nothing is left unreachable.
  const auto u = R::unexamined(bytes(file));
  EXPECT_TRUE(u.objectsJudged);
  EXPECT_EQ(u.unlistedObjects, 1);
  EXPECT_EQ(u.unreachableObjects, 0);
  EXPECT_GT(u.trailingBytes, 0);

  Builder c;
  c.add("<< /Type /Catalog >>");
  c.add("<< /Hidden (secret) >>");
  c.add("<< /Also 2 0 R >>");
  // Object 3 refers to 2, but nothing refers to 3, and a reference from an unreached object does
  // not count. Both are therefore unreachable.
  EXPECT_EQ(R::unexamined(bytes(c.finish())).unreachableObjects, 2);
}

TEST(PDFContainerReader, XrefInsideStreamDataIsNotATable) {
  Builder b;
  b.add("<< /Type /Catalog >>");
  // The data is exactly 29 bytes: 5 for the keyword line, 4 for "0 2" and its line feed, 20 for
  // the entry.
  b.add("<< /Length 29 >>\nstream\nxref\n0 2\n0000000001 00000 n \nendstream");
  const std::string file = b.finish();
  const std::string_view text = R::textView(bytes(file));
  const auto found = R::objects(text);
  ASSERT_EQ(found.size(), 2u);
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;
  // The section scan needs the extent of each object to tell a table keyword inside one from a
  // real table. Taken as real, the one in the stream would make a second section.
  for (const auto& o : found) spans.emplace_back(o.offset, o.length);
  const auto sections = R::crossReferenceSections(text, spans);
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].inUseOffsets.size(), 2u);
  EXPECT_EQ(R::unexamined(bytes(file)).unlistedObjects, 0);
}

TEST(PDFContainerReader, StreamLengths) {
  // An indirect length is not a length: the data ends at "endstream" (which the data here does
  // not hold early, but "endobj" does: a wrong length would end the object inside the data).
  const std::string indirect = "1 0 obj\n<< /Length 12 0 R >>\nstream\nabc endobj x\nendstream\nendobj\n";
  auto found = R::objects(indirect);
  ASSERT_EQ(found.size(), 1u);
  // An object's length runs from its number to the end of "endobj" and leaves out the line feed
  // after it, hence the 1 taken off. Its text is narrower: from after "obj" up to the "stream"
  // keyword.
  EXPECT_EQ(found[0].length, static_cast<std::int64_t>(indirect.size() - 1));
  EXPECT_EQ(found[0].text, "\n<< /Length 12 0 R >>\n");
  // A length past the end of the file is ignored in favour of "endstream".
  const std::string tooLong = "1 0 obj\n<< /Length 999 >>\nstream\nabc\nendstream\nendobj\n2 0 obj 5 endobj";
  found = R::objects(tooLong);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1].number, 2);
  // A direct length steps over data that holds keywords.
  const std::string direct = "1 0 obj\n<< /Length 16 >>\nstream\n3 0 obj endobj..\nendstream\nendobj\n";
  found = R::objects(direct);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].number, 1);
  // A stream without "endobj" stops the scan; what came before stays.
  const std::string broken = "1 0 obj 1 endobj\n2 0 obj\n<< >>\nstream\nxx\nendstream\n3 0 obj 3 endobj";
  found = R::objects(broken);
  EXPECT_EQ(found.size(), 2u);  // "3 0 obj 3 endobj" supplies the endobj of object 2
  const std::string noEnd = "1 0 obj 1 endobj\n2 0 obj\n<< >>\nstream\nxx";
  // Object 2 has neither "endstream" nor "endobj" and is left out; object 1 was closed before it
  // and is still returned.
  EXPECT_EQ(R::objects(noEnd).size(), 1u);
}

TEST(PDFContainerReader, HeadersAreNotPartsOfLongerNumbersOrWords) {
  const auto found = R::objects("x12 0 obj 1 endobj 99999999999999999999 0 obj 2 endobj 3 0 objx 4 0 obj (a) endobj");
  // A letter before the digits does not spoil a header, so "x12" gives 12. Twenty nines do not fit
  // in 64 bits; that object is kept with the number -1, so it is not lost from the list.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].number, 12);
  EXPECT_EQ(found[1].number, -1);
  EXPECT_EQ(found[2].number, 4);  // "3 0 objx" is no header
  // "12 0 Rx" fails on the letter after R, while "]" may follow; "5 R" lacks a generation. A
  // number too large is dropped here, unlike in a header.
  EXPECT_EQ(R::references("1 0 R 12 0 Rx 7 0 R] 5 R 99999999999999999999 0 R"), (std::vector<std::int64_t>{1, 7}));
}

TEST(PDFContainerReader, DictionaryEndsAtKeywordsOutsideStringsOnly) {
  const std::string file =
      "1 0 obj\n<< /Type /StructElem /Alt (a stream of endobj text) /JavaScript 2 0 R >>\nendobj\n";
  const auto found = R::objects(file);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0].text.find("/JavaScript"), std::string::npos);
  EXPECT_EQ(R::objectText(0, bytes(file)),
            "\n<< /Type /StructElem /Alt (a stream of endobj text) /JavaScript 2 0 R >>\n");
  // A comment holding the keyword does not end the dictionary either.
  const std::string commented = "1 0 obj\n<< /A 1 % stream\n/B 2 >>\nendobj\n";
  EXPECT_NE(R::objectText(0, bytes(commented)).find("/B"), std::string::npos);
  // An unterminated string does not swallow the rest of the file.
  const std::string unterminated = "1 0 obj\n<< /Alt (open >>\nendobj\n2 0 obj 2 endobj\n";
  EXPECT_EQ(R::objects(unterminated).size(), 2u);
}

TEST(PDFContainerReader, Linearization) {
  // The H array holds pairs of offset and length, so 500 and 900 are returned and 60 and 40 are
  // not. An empty list means a linearization dictionary without usable pairs, such as three
  // numbers or a fraction; no value at all means that the text is not such a dictionary.
  EXPECT_EQ(R::hintStreamOffsets("<< /Linearized 1 /L 100 /H [ 500 60 900 40 ] /O 3 /E 50 /N 1 /T 90 >>"),
            (std::vector<std::int64_t>{500, 900}));
  EXPECT_EQ(R::hintStreamOffsets("<< /Linearized 1.0 /H [ 500 60 900 ] >>"), std::vector<std::int64_t>{});
  EXPECT_EQ(R::hintStreamOffsets("<< /Linearized 1 /H [ 500 6.5 ] >>"), std::vector<std::int64_t>{});
  EXPECT_EQ(R::hintStreamOffsets("<< /Linearized 1 >>"), std::vector<std::int64_t>{});
  EXPECT_EQ(R::hintStreamOffsets("<< /Linearized /Yes /H [1 2] >>"), std::nullopt);
  EXPECT_EQ(R::hintStreamOffsets("<< /Type /Catalog /Pages 2 0 R >>"), std::nullopt);  // a reference fails the parse

  // In a linearized file the linearization dictionary and the hint stream count as reached.
  Builder b;
  b.add("<< /Linearized 1 /H [ 000000 10 ] >>");
  b.add("<< /Type /Catalog >>");
  b.add("<< /Length 2 >>\nstream\nhh\nendstream");
  b.add("<< /Unreached true >>");
  std::string file = b.finish();
  char padded[8];
  // The placeholder and its replacement are both six digits wide, so no later object moves and the
  // table written by finish stays right. The third object starts at 97, which gives "000097"; with
  // the closing null that fits in the 8 bytes.
  std::snprintf(padded, sizeof padded, "%06zu", b.offsets[2]);
  file.replace(file.find("000000 10"), 6, padded);
  // The trailer's /Root 1 0 R reaches object 1 only: 2 is unreached, 3 is a hint stream, 4 unreached.
  EXPECT_EQ(R::unexamined(bytes(file)).unreachableObjects, 2);
}

TEST(PDFContainerReader, ObjectParserBounds) {
  std::string deep;
  // Nesting is limited: 34 open brackets are refused and 33 accepted, although both texts are
  // balanced.
  for (int i = 0; i < 34; ++i) deep += "[";
  std::size_t p = 0;
  EXPECT_FALSE(R::value(0, p, deep + std::string(34, ']')));
  std::string ok;
  for (int i = 0; i < 33; ++i) ok += "[";
  p = 0;
  EXPECT_TRUE(R::value(0, p, ok + std::string(33, ']')));
  struct Case {
    std::string text;
    // No kind means that nothing could be read, as with an unclosed string or a stray parenthesis.
    // A token that is read but is neither a number nor a name, such as "1.2.3" with its two
    // points, is "other" and not a failure.
    std::optional<R::Value::Kind> kind;
  } cases[] = {{"42", R::Value::Kind::number},
               {"-3", R::Value::Kind::number},
               {"1.5", R::Value::Kind::real},
               {"+.5", R::Value::Kind::real},
               {"1.2.3", R::Value::Kind::other},
               {"true", R::Value::Kind::other},
               {"(a(b)c)", R::Value::Kind::other},
               {"(open", std::nullopt},
               {"<a1>", R::Value::Kind::other},
               {"<< /A 1 >>", R::Value::Kind::other},
               {")", std::nullopt},
               {"/Name", R::Value::Kind::name}};
  for (const auto& c : cases) {
    p = 0;
    const auto v = R::value(0, p, c.text);
    EXPECT_EQ(v ? std::optional(v->kind) : std::nullopt, c.kind) << c.text;
  }
}

TEST(PDFContainerReader, DictionariesOfTheLastTable) {
  const std::string file = simpleFile();
  const auto texts = R::objectDictionaries(bytes(file));
  ASSERT_TRUE(texts);
  // Four objects in the order of the table, then the trailer's dictionary as the last text.
  ASSERT_EQ(texts->size(), 5u);
  EXPECT_EQ((*texts)[0], "\n<< /Type /Catalog /Pages 2 0 R >>\n");
  EXPECT_EQ((*texts)[3], "\n<< /Length 5 >>\n");
  EXPECT_EQ((*texts)[4], "\n<< /Size 5 /Root 1 0 R >");

  // Carriage-return line feeds: unreadable here, still read by the section scan.
  std::string crlf = file;
  // The first match is the table's own keyword, as "startxref" stands after it. The loop's step
  // ends it after one replacement, and the added byte lies behind the table's start, so the
  // offsets in the file stay valid.
  for (std::size_t at = crlf.find("xref\n"); at != std::string::npos; at = std::string::npos)
    crlf.replace(at, 5, "xref\r\n");
  EXPECT_FALSE(R::objectDictionaries(bytes(crlf)));
  // A negative entry count, an offset outside the data, a startxref without a table.
  std::string negative = file;
  negative.replace(negative.find("\n0 5\n"), 5, "\n0 -5\n");
  EXPECT_FALSE(R::objectDictionaries(bytes(negative)));
  std::string outside = file;
  // 9 is the catalog's offset; the new one is far past the end of the data, and one such entry
  // makes the whole reading fail.
  outside.replace(outside.find("0000000009 00000 n"), 18, "9999999999 00000 n");
  EXPECT_FALSE(R::objectDictionaries(bytes(outside)));
  EXPECT_FALSE(R::objectDictionaries(bytes("startxref\n5\n%%EOF")));
}

TEST(PDFContainerReader, NamesStringsAndXMP) {
  // A name is cut at the first character that is neither letter nor digit, so the underscore
  // leaves "GTS". One that starts with a digit is passed over, as is the empty name before
  // "/Type".
  EXPECT_EQ(R::names("/GTS_PDFA1 /Im0 /1x //Type"), (std::vector<std::string>{"GTS", "Im0", "Type"}));
  // The string has to follow its key directly or after a space; "/X" in between rules out "(c)".
  // An escaped parenthesis does not close the string, and its backslash is kept in the result. A
  // backslash before a line feed drops the string.
  EXPECT_EQ(R::literalStrings("/Alt", "/Alt (Redacted \\) x) /Alt(b) /Alt /X (c) /Alt (bad\\\n)"),
            (std::vector<std::string>{"Redacted \\) x", "b"}));
  // Opening and self-closing tags count; closing tags, processing instructions and a tag cut off
  // by the end of the text do not.
  EXPECT_EQ(R::xmpElementNames("<x:xmpmeta a=\"1\"><rdf:RDF><dc:title/></rdf:RDF><?xpacket x?><a:b"),
            (std::set<std::string>{"x:xmpmeta", "rdf:RDF", "dc:title"}));
  const std::string meta = "1 0 obj\n<< /Type /Metadata /Subtype /XML >>\nstream\n<x:xmpmeta/>\nendstream\nendobj";
  EXPECT_EQ(R::metadataStream(bytes(meta)), "<x:xmpmeta/>");
  EXPECT_EQ(R::metadataStream(bytes("<< /Type/Metadata >>stream\nx\nendstream")), std::nullopt);
  EXPECT_EQ(R::occurrences("%%EOF", bytes("%%EOF%%EOF %%EO")), 2u);
  // Matches do not overlap: "aaaa" holds two, where stepping one byte at a time would find three.
  EXPECT_EQ(R::occurrences("aa", bytes("aaaa a")), 2u);
  EXPECT_EQ(R::lastRange("ab", bytes("ab ab")), (std::pair<std::size_t, std::size_t>{3, 5}));
  EXPECT_EQ(R::lastRange("zz", bytes("ab ab")), std::nullopt);
}

TEST(PDFContainerReader, HostileInputsEndQuietly) {
  // Damaged copies of a small file: every reading ends, whatever it finds.
  const std::string file = simpleFile();
  // The seed is fixed and the generator's output is set by the C++ standard, so a round that fails
  // can be repeated exactly.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string damaged = file;
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % damaged.size();
      switch (random() % 3) {
        case 0:
          damaged[at] = static_cast<char>(random());
          break;
        case 1:
          damaged.erase(at, 1 + random() % 16);
          break;
        default:
          // The alphabet has 49 characters and the start is at most 39, so a full six are inserted
          // and substr cannot throw for a start past the end.
          damaged.insert(at,
                         std::string("()<>[]/%\\ \r\n0123456789RobjendstreamxreftrailerEOF").substr(random() % 40, 6));
      }
      // An erase can take the last byte, and the next edit would then compute a remainder by a
      // size of zero.
      if (damaged.empty()) damaged = "%";
    }
    const auto data = bytes(damaged);
    const auto u = R::unexamined(data);
    EXPECT_GE(u.unlistedObjects, 0);
    (void)R::objectDictionaries(data);
    (void)R::metadataStream(data);
    (void)R::names(damaged);
    (void)R::literalStrings("/Alt", damaged);
    (void)R::hintStreamOffsets(damaged);
  }
  // Many table keywords and trailers without an end: each is read once, not once per table.
  std::string many = "%PDF-1.7\n";
  // Each repeat is 37 bytes, about 740 kB in all. Searching on to the end from every table would
  // read some 7 GB, which would show as a very slow run, since no time is asserted.
  for (int i = 0; i < 20'000; ++i) many += "xref\n0 1\n0000000009 00000 n \ntrailer\n";
  const auto u = R::unexamined(bytes(many + "%%EOF\n"));
  EXPECT_TRUE(u.objectsJudged);
  // 5000 open brackets are far past the nesting limit, so the parse fails early instead of
  // recursing on, and the dictionary does not count as a linearization one even though its first
  // entry is readable.
  std::string deep = "1 0 obj\n<< /Linearized 1 /H " + std::string(5000, '[') + " >>\nendobj\n";
  EXPECT_EQ(R::hintStreamOffsets(R::objects(deep).front().text), std::nullopt);
}

}  // namespace pdf_container_reader_tests
