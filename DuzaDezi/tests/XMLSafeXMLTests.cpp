// The hardened reader and writer: hostile input is refused from the raw bytes,
// whitespace-only text survives, and serialisation reads back unchanged.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>
#include <string>

#include "XMLTestSupport.h"
#include "duzadezi/XML/SafeXML.h"

namespace xml_safe_xml_tests {

using namespace duzadezi;
using namespace xmltest;
// Named here, so that another support namespace a neighbour opens cannot compete with them.
using xmltest::bytes;
using xmltest::readFile;
using xmltest::text;
using xmltest::writeFile;
using Case = SafeXML::Failure::Case;

namespace {

// An empty result means the input was accepted. Exceptions other than Failure are not caught here
// and fail the calling test. The part name is checked on every refusal, so each row of the tables
// covers that too.
std::optional<Case> refusal(const Bytes& b) {
  try {
    SafeXML::parse(b, "word/document.xml");
    return std::nullopt;
  } catch (const SafeXML::Failure& f) {
    EXPECT_EQ(f.part(), "word/document.xml");
    return f.kind();
  }
}

// Each value is itself an equals sign, so a count that took every = for an attribute would come to
// twice the real number and refuse a start tag that is exactly at the limit.
std::string attributes(int count) {
  std::string s = "<r";
  for (int i = 0; i < count; ++i) s += " a" + std::to_string(i) + "=\"=\"";
  return s + "/>";
}

// The outermost element counts as a level: nested(2) is <a><a></a></a>, two deep.
std::string nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<a>";
  for (int i = 0; i < depth; ++i) s += "</a>";
  return s;
}

struct Hostile {
  const char* name;
  Bytes input;
  Case expected;
};

}  // namespace

TEST(SafeXML, RefusesHostileInputWithItsOwnReason) {
  // Each level multiplies by ten, so lol3 would stand for 100 copies of lol. The expected reason
  // is the declaration itself, not anything its expansion would lead to.
  const std::string laughs =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [<!ENTITY lol \"lol\">"
      "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
      "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]><lolz>&lol3;</lolz>";
  // One level past the limit; the table in AcceptsWhatOfficeFilesHold has the partner with exactly
  // maxDepth levels, and the two together fix the boundary.
  const std::string deep = nested(SafeXML::maxDepth + 1);
  // The words of a declaration are refused wherever the bytes hold them, even in a comment, CDATA
  // or an attribute value, and in either case. Rows with zero bytes give the length explicitly,
  // since the literal would otherwise end at the first one.
  std::vector<Hostile> table = {
      {"billion laughs", bytes(laughs), Case::documentTypeDeclaration},
      {"external entity file", bytes("<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>"),
       Case::documentTypeDeclaration},
      {"external entity http", bytes("<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/evil.dtd\"><r/>"),
       Case::documentTypeDeclaration},
      {"parameter entity", bytes("<!DOCTYPE r [<!ENTITY % p SYSTEM \"file:///etc/hosts\"> %p;]><r/>"),
       Case::documentTypeDeclaration},
      {"doctype after root", bytes("<r/><!DOCTYPE r>"), Case::documentTypeDeclaration},
      {"lower-case doctype", bytes("<r><!doctype r></r>"), Case::documentTypeDeclaration},
      {"entity in a comment", bytes("<r><!-- <!ENTITY x \"y\"> --></r>"), Case::documentTypeDeclaration},
      {"entity in CDATA", bytes("<r><![CDATA[<!entity]]></r>"), Case::documentTypeDeclaration},
      {"doctype in an attribute", bytes("<r a=\"<!DOCTYPE\"/>"), Case::documentTypeDeclaration},
      {"UTF-16BE doctype inside UTF-8",
       bytes(std::string("<r>") + std::string("\0<\0!\0E\0N\0T\0I\0T\0Y", 16) + "</r>"), Case::documentTypeDeclaration},
      {"UTF-16LE doctype with BOM", utf16(u"<!DOCTYPE r><r/>", true, true), Case::documentTypeDeclaration},
      {"UTF-16BE doctype without BOM", utf16(u"<r><!ENTITY x 'y'></r>", false, false), Case::documentTypeDeclaration},
      {"nesting one level too deep", bytes(deep), Case::tooDeep},
      {"very deep nesting", bytes(nested(100000)), Case::tooDeep},
      {"one attribute too many", bytes(attributes(SafeXML::maxAttributes + 1)), Case::tooManyAttributes},
      {"millions of attributes", bytes(attributes(2000000)), Case::tooManyAttributes},
      {"ISO 8859-1", bytes("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>"), Case::foreignEncoding},
      {"utf8 without hyphen", bytes("<?xml version=\"1.0\" encoding=\"utf8\"?><r/>"), Case::foreignEncoding},
      {"declaration never closed", bytes("<?xml version=\"1.0\" " + std::string(1100, ' ') + "?><r/>"),
       Case::foreignEncoding},
      {"white space before <", bytes("  <r/>"), Case::foreignEncoding},
      {"empty", bytes(""), Case::foreignEncoding},
      {"UTF-32", bytes(std::string("<\0\0\0r\0\0\0/\0\0\0>\0\0\0", 16)), Case::foreignEncoding},
      {"invalid UTF-8", bytes("<r>\xC3\x28 \xFF</r>"), Case::malformed},
      {"unclosed element", bytes("<r><a></r>"), Case::malformed},
      {"undeclared entity", bytes("<r>&nbsp;</r>"), Case::malformed},
      {"unbound prefix", bytes("<w:r/>"), Case::malformed},
      {"duplicate attribute", bytes("<r a=\"1\" a=\"2\"/>"), Case::malformed},
      {"unterminated comment", bytes("<r><!-- </r>"), Case::malformed},
      {"mark character in text", bytes("<r>a\xEF\xB7\x90</r>"), Case::malformed},
      {"mark written as a reference", bytes("<r> &#xFDD1; </r>"), Case::malformed},
      {"odd-length UTF-16", Bytes{0xFF, 0xFE, '<', 0, 'r', 0, '/', 0, '>', 0, 0}, Case::malformed},
      {"lone surrogate in UTF-16", utf16(u"<r>\xD800</r>", true, true), Case::malformed},
  };
  for (const Hostile& h : table) {
    // Puts the row's name into any failure message, since all rows share the same assertion line.
    SCOPED_TRACE(h.name);
    EXPECT_EQ(refusal(h.input), h.expected);
  }
}

namespace {

// A part far larger than one read of the parser, whose whitespace runs, long
// texts, values and comments stand across the reads.
std::string largePart() {
  // Starts with a byte-order mark and mixes CRLF with plain line feeds, so the line-end handling
  // is exercised along with the reads.
  std::string s = "\xEF\xBB\xBF<?xml version=\"1.0\" standalone=\"yes\"?>\r\n<w:document xmlns:w=\"urn:w\">\r\n";
  for (int i = 0; i < 6000; ++i) {
    const std::string n = std::to_string(i);
    // Zero to six spaces shift everything behind them, so the same constructs fall at ever
    // different offsets from one paragraph to the next.
    s += "  <w:p w:id=\"" + n + "\">\r\n\t<w:r>" + std::string(static_cast<std::size_t>(i % 7), ' ') +
         "<w:t>Zo\xC3\xAB " + n + " &amp; \xE2\x82\xAC</w:t>";
    if (i % 5 == 0) s += "<w:t xml:space=\"preserve\">&#32;&#9;\r\n </w:t>";
    if (i % 11 == 0) s += "<!-- note " + n + " --><?pi " + n + "?><w:t><![CDATA[a<b " + n + "]]></w:t>";
    // Happens for seven values of i, from 0 to 5982, each text a different length because i is
    // added to it.
    if (i % 997 == 0) s += "<w:t>" + std::string(70000 + static_cast<std::size_t>(i), 'x') + "</w:t>";
    if (i % 1999 == 0) s += "<w:v w:val=\"" + std::string(50000, 'y') + "\"/>";
    s += "</w:r>\n  </w:p>\r\n";
  }
  return s + "</w:document>\r\n<!-- end -->";
}

}  // namespace

TEST(SafeXML, LargePartBuildsTheTreeOfItsWholeMarkedCopy) {
  const Bytes part = bytes(largePart());
  // Guards the premise of the test: if largePart() shrank, everything might fit into a few reads
  // and the comparison would show little.
  ASSERT_GT(part.size(), 1000000u);
  // The tree of the marked copy held whole, its marks then put back.
  std::optional<SafeXML::Marked> marked = SafeXML::recoded(part, SafeXML::markingWhitespace);
  ASSERT_TRUE(marked);
  // Without any marks the two ways of building the tree would hardly differ, and their agreement
  // would prove nothing.
  ASSERT_GT(marked->marks, 0);
  std::optional<XMLDocument> whole = SafeXML::build(marked->bytes);
  ASSERT_TRUE(whole);
  // The count returned has to equal the marks made: fewer would mean that whitespace was lost or
  // that marks were left in the text.
  EXPECT_EQ(SafeXML::restoreWhitespace(*whole), marked->marks);

  const XMLDocument doc = SafeXML::parse(part, "word/document.xml");
  // parse() must arrive at the tree that was put together step by step above: recode with marks,
  // build, restore.
  EXPECT_EQ(text(SafeXML::serialise(doc)), text(SafeXML::serialise(*whole)));
  EXPECT_EQ(doc.rootElement()->allText(), whole->rootElement()->allText());
  // The 6000 paragraphs have whitespace text before, between and after them, 6001 pieces, which
  // makes 12001. Lost whitespace-only text would show here at once.
  EXPECT_EQ(doc.rootElement()->childCount(), 12001u);
}

TEST(SafeXML, LargePartIsRefusedForWhatStandsAnywhereInIt) {
  // Each fault stands after a megabyte of good markup; one part is also not
  // well-formed before its fault, and is refused for the fault all the same.
  const std::string good = largePart();
  // Everything before the root's end tag, so the root is still open and a row can add its fault
  // inside it before closing, or leave it unclosed.
  const std::string head = good.substr(0, good.find("</w:document>"));
  // Too deep on its own, so the row does not depend on how many elements are open where it is
  // inserted.
  const std::string deep = nested(SafeXML::maxDepth + 1);
  const std::vector<Hostile> table = {
      {"too deep at the end", bytes(head + deep + "</w:document>"), Case::tooDeep},
      {"too many attributes at the end", bytes(head + attributes(SafeXML::maxAttributes + 1) + "</w:document>"),
       Case::tooManyAttributes},
      {"too deep after a mismatched tag", bytes("<w:document xmlns:w=\"urn:w\"><a></b>" + head.substr(60) + deep),
       Case::tooDeep},
      {"unterminated comment after the root", bytes(good + "<!-- "), Case::malformed},
      {"mark character at the end", bytes(head + "<w:t>\xEF\xB7\x93</w:t></w:document>"), Case::malformed},
      {"mark reference at the end", bytes(head + "<w:t>&#xFDD2;</w:t></w:document>"), Case::malformed},
      {"unclosed at the end", bytes(head), Case::malformed},
  };
  for (const Hostile& h : table) {
    SCOPED_TRACE(h.name);
    EXPECT_EQ(refusal(h.input), h.expected);
  }
}

TEST(SafeXML, SizeLimitIsInclusive) {
  // A buffer of spaces is not XML at all: at exactly the limit it gets past the
  // size test and fails on the encoding; one byte more is refused for size.
  Bytes big(SafeXML::maxPartSize + 1, ' ');
  // One buffer serves both halves: the view is cut to the limit first and then used whole, without
  // a second copy of that size.
  SafeXML::ByteView all(big);
  try {
    SafeXML::parse(all.first(SafeXML::maxPartSize), "x.xml");
    FAIL();
  } catch (const SafeXML::Failure& f) {
    EXPECT_EQ(f.kind(), Case::foreignEncoding);
  }
  try {
    SafeXML::parse(all, "x.xml");
    FAIL();
  } catch (const SafeXML::Failure& f) {
    // The spaces would fail the encoding test as well, so this reason shows that the size is
    // looked at first.
    EXPECT_EQ(f.kind(), Case::tooLarge);
    EXPECT_EQ(std::string(f.what()), "x.xml is larger than any office file's XML");
  }
}

TEST(SafeXML, AcceptsWhatOfficeFilesHold) {
  // The declared name need not agree with the bytes: a part in single bytes may say utf-16, and
  // big-endian bytes may say utf-16le. The stylesheet row begins with the same five characters as
  // an XML declaration and must not be taken for one.
  std::vector<std::pair<const char*, Bytes>> table = {
      {"UTF-8 in capitals", bytes("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><r/>")},
      {"utf-16 in single quotes", bytes("<?xml version='1.0' encoding='utf-16'?><r/>")},
      {"stylesheet instruction first", bytes("<?xml-stylesheet href=\"a.xsl\"?><r/>")},
      {"UTF-8 byte-order mark", bytes("\xEF\xBB\xBF<?xml version=\"1.0\"?><r/>")},
      {"UTF-16LE with BOM", utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>\u00e9</r>", true, true)},
      {"UTF-16BE with BOM", utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>\u00e9</r>", false, true)},
      {"UTF-16LE without BOM", utf16(u"<r>\u00e9</r>", true, false)},
      {"UTF-16BE without BOM declaring LE",
       utf16(u"<?xml version=\"1.0\" encoding=\"utf-16le\"?><r>\u00e9</r>", false, false)},
      {"exactly the deepest nesting", bytes(nested(SafeXML::maxDepth))},
      {"exactly the most attributes", bytes(attributes(SafeXML::maxAttributes))},
      {"XInclude is only an element", bytes("<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include "
                                            "href=\"file:///etc/passwd\" parse=\"text\"/></r>")},
  };
  for (auto& [name, input] : table) {
    SCOPED_TRACE(name);
    EXPECT_NO_THROW({
      XMLDocument doc = SafeXML::parse(input, "p.xml");
      auto root = doc.rootElement();
      ASSERT_TRUE(root);
      EXPECT_EQ(root->allText().find("root:"), std::string::npos);  // nothing was included
    });
  }
  XMLDocument le = SafeXML::parse(utf16(u"<r>\u00e9</r>", true, false), "p.xml");
  // Text is handed out as UTF-8 whatever the input was, so U+00E9 comes back as two bytes.
  EXPECT_EQ(le.rootElement()->allText(), "\xC3\xA9");
}

TEST(SafeXML, HugeTextAndAttributesAreOursToLimit) {
  // libxml2's own 10 MB caps would refuse these; the part limit is ours.
  std::string payload(11 * 1024 * 1024, 'A');
  // The payload appears twice, so the part is a little over 22 MiB; maxPartSize has to stay above
  // that for this test to reach the parser.
  XMLDocument doc = SafeXML::parse(bytes("<r a=\"" + payload + "\">" + payload + "</r>"), "big.xml");
  EXPECT_EQ(doc.rootElement()->value(std::nullopt, "a")->size(), payload.size());
  EXPECT_EQ(doc.rootElement()->allText().size(), payload.size());
}

TEST(SafeXML, WhitespaceOnlyTextSurvives) {
  XMLDocument doc = SafeXML::parse(
      bytes("<?xml version=\"1.0\"?>\n<r>\r\n  <a> </a>\r\n  <b>&#x20;&#9;</b><c>\r</c><d> &amp; </d><e/></r>"),
      "p.xml");
  auto root = *doc.rootElement();
  auto kids = root.children();
  // The seven are line break, a, line break, b, c, d and e. No text stands between b and e because
  // nothing is written there.
  ASSERT_EQ(kids.size(), 7u);
  EXPECT_EQ(kids[0].kind(), XMLNodeKind::text);
  // The source has CR LF here; XML reads that pair, and a lone CR as in c, as one line feed.
  EXPECT_EQ(kids[0].stringValue(), "\n  ");
  ASSERT_EQ(kids[1].childCount(), 1u);
  EXPECT_EQ(kids[1].children()[0].kind(), XMLNodeKind::text);
  EXPECT_EQ(kids[1].stringValue(), " ");
  EXPECT_EQ(kids[2].stringValue(), "\n  ");
  EXPECT_EQ(kids[3].stringValue(), " \t");
  EXPECT_EQ(kids[4].stringValue(), "\n");
  EXPECT_EQ(kids[5].stringValue(), " & ");
  // An element that was empty must stay without children; restoring whitespace may not leave an
  // empty text behind.
  EXPECT_EQ(kids[6].childCount(), 0u);
  // A referenced CR stays CR.
  XMLDocument cr = SafeXML::parse(bytes("<r><a>&#13;</a><b>&#x0000000020;&#00009;</b></r>"), "p.xml");
  // A reference is not subject to line-end handling, which is why this CR is kept. Leading zeros
  // in a reference do not change the character it names.
  EXPECT_EQ(cr.rootElement()->allText(), "\r \t");

  for (bool little : {true, false})
    for (bool bom : {true, false}) {
      XMLDocument u = SafeXML::parse(utf16(u"<r>\n <a> </a>\t</r>", little, bom), "u.xml");
      // Line feed and space, then the space inside a, then the tab: the three pieces join into
      // this string in each byte order, with and without a mark.
      EXPECT_EQ(u.rootElement()->allText(), "\n  \t");
      EXPECT_EQ(u.rootElement()->childCount(), 3u);
    }
}

TEST(SafeXML, RestoreCountsOnlyTextMarks) {
  // A mark that arrives in an attribute through a reference is not text: left alone.
  XMLDocument doc = SafeXML::parse(bytes("<r a=\"&#xFDD0;\"> <b/></r>"), "p.xml");
  // In text the same kind of reference makes the part malformed; in an attribute value it is let
  // through unchanged.
  EXPECT_EQ(doc.rootElement()->value(std::nullopt, "a"), "\xEF\xB7\x90");
  // parse() has already put back the space before b, so no mark is left in text, and the one in
  // the attribute is not counted.
  EXPECT_EQ(SafeXML::restoreWhitespace(doc), 0);
}

TEST(SafeXML, IsUTF8orUTF16Table) {
  EXPECT_TRUE(SafeXML::isUTF8orUTF16(bytes("<r/>")));
  EXPECT_FALSE(SafeXML::isUTF8orUTF16(bytes("<r>")));  // fewer than 4 bytes
  // A bare <?xml with nothing after it passes, whereas the declaration further down that has begun
  // its attributes and is never closed does not.
  EXPECT_TRUE(SafeXML::isUTF8orUTF16(bytes("<?xml")));
  EXPECT_TRUE(SafeXML::isUTF8orUTF16(bytes("<?xml?><r/>")));
  EXPECT_FALSE(SafeXML::isUTF8orUTF16(bytes("<?xml version='1.0' encoding='latin1'?><r/>")));
  EXPECT_TRUE(SafeXML::isUTF8orUTF16(bytes("<?xml version='1.0' encoding = \"UTF-16BE\" ?><r/>")));
  EXPECT_FALSE(SafeXML::isUTF8orUTF16(bytes("<?xml version='1.0'")));
  EXPECT_TRUE(SafeXML::isUTF8orUTF16(bytes("<?xml version='1.0' encoding='utf-8\"?><r/>")));  // quotes differ: no match
  // Whitespace before the first < is refused, and a byte-order mark in front does not change that.
  EXPECT_FALSE(SafeXML::isUTF8orUTF16(bytes("\xEF\xBB\xBF \n<r/>")));
}

TEST(SafeXML, ErrorsStayOffStderrAndNamesAreEscaped) {
  // libxml2 reports errors on stderr unless told otherwise, and such a report could quote the
  // document's text. The capture has to begin before the parse.
  testing::internal::CaptureStderr();
  EXPECT_EQ(refusal(bytes("<r><secret>Jane Doe</r>")), Case::malformed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  SafeXML::Failure f(Case::malformed, "a\x1b[31m\xE2\x80\xAE.xml");
  // The message is meant for display, so the escape character and U+202E, which reverses the
  // direction of text, are spelled out. part() keeps the name as given, so it can still be used to
  // find the part.
  EXPECT_EQ(std::string(f.what()), "a\\x1B[31m\\u202E.xml is not well-formed XML");
  EXPECT_EQ(f.part(), "a\x1b[31m\xE2\x80\xAE.xml");
}

TEST(SafeXML, CancelledParseStops) {
  std::stop_source source;
  source.request_stop();
  // Even a part this small looks at the token, and the exception is CancellationError, not a
  // Failure, so a handler for bad input does not mistake a stop for one.
  EXPECT_THROW(SafeXML::parse(bytes("<r/>"), "p.xml", source.get_token()), CancellationError);
}

namespace {

// One part of many small elements, as a large document or sheet holds.
Bytes manyElements(std::size_t elements) {
  std::string text = "<r>";
  // Each element takes 8 bytes and the root 7, so the reservation is ample and the text is never
  // moved while it grows.
  text.reserve(elements * 12 + 8);
  for (std::size_t i = 0; i < elements; ++i) text += "<c>v</c>";
  text += "</r>";
  return Bytes(text.begin(), text.end());
}

}  // namespace

// A stop asked for while one large part is read ends that reading, not only the next one.
TEST(SafeXML, AStopEndsTheParseOfALargePart) {
  // About 2.1 million elements, close to 16 MiB. Reading them must take longer than the wait
  // below, or the parse ends before the stop arrives and the test fails.
  const Bytes part = manyElements(std::size_t{2} << 20);
  std::stop_source source;
  std::atomic<bool> started = false;
  std::exception_ptr ended;
  std::thread reader([&] {
    started = true;
    try {
      (void)SafeXML::parse(part, "xl/worksheets/sheet1.xml", source.get_token());
    } catch (...) {
      // An exception that leaves a thread's function ends the program, so it is stored and thrown
      // again on the test's own thread.
      ended = std::current_exception();
    }
  });
  while (!started) std::this_thread::yield();
  // Well inside the reading of two million elements.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  source.request_stop();
  // The join comes before ended is read, so the two threads never touch it at the same time.
  reader.join();
  ASSERT_TRUE(ended) << "the parse ran to its end";
  EXPECT_THROW(std::rethrow_exception(ended), CancellationError);
}

// Writing a large tree looks at the stop as it goes; without a stop it writes the whole tree.
TEST(SafeXML, AStopEndsTheWritingOfALargeTree) {
  const Bytes part = manyElements(std::size_t{1} << 18);
  const XMLDocument document = SafeXML::parse(part, "word/document.xml");
  std::stop_source source;
  source.request_stop();
  EXPECT_THROW((void)SafeXML::serialise(document, source.get_token()), CancellationError);
  // The part has no declaration and nothing to escape, so it is written as it was, with only the
  // final line feed added.
  EXPECT_EQ(SafeXML::serialise(document, std::stop_source().get_token()).size(), part.size() + 1);
}

TEST(SafeXML, SerialiseEscapesWhatAParseWouldChange) {
  XMLDocument doc = SafeXML::parse(bytes("<r><a/>x</r>"), "p.xml");
  auto root = *doc.rootElement();
  // Written raw in an attribute, a tab, line feed or carriage return would be read back as a
  // space, so all three have to become references.
  root.childElements()[0].set(std::nullopt, "v", "a\tb\nc\rd");
  root.children()[1].setStringValue("line\r\nend");
  std::string out = text(SafeXML::serialise(doc));
  EXPECT_NE(out.find("v=\"a&#9;b&#10;c&#13;d\""), std::string::npos) << out;
  // In text only the CR needs a reference; the line feed survives as it is. Left raw, the pair
  // would be read as a single line feed.
  EXPECT_NE(out.find("line&#13;\nend"), std::string::npos) << out;
  XMLDocument again = SafeXML::parse(bytes(out), "p.xml");
  EXPECT_EQ(again.rootElement()->childElements()[0].value(std::nullopt, "v"), "a\tb\nc\rd");
  EXPECT_EQ(again.rootElement()->children()[1].stringValue(), "line\r\nend");
}

TEST(SafeXML, SerialiseKeepsPrefixesOrderAndUTF8) {
  const std::string source =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:document xmlns:wpc=\"urn:wpc\" xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"wpc\">"
      "<w:body>\n  <w:p w:rsidR=\"00A1\" w:rsidP=\"00B2\"><w:r><w:t xml:space=\"preserve\"> Zoë  &lt;&amp;&gt; "
      "</w:t></w:r>"
      "<!-- note --><?pi data?><w:t><![CDATA[a<b]]></w:t></w:p>\n</w:body></w:document>";
  XMLDocument doc = SafeXML::parse(bytes(source), "word/document.xml");
  std::string out = text(SafeXML::serialise(doc));
  // rfind with position 0 asks whether the output begins with this, without searching the rest.
  EXPECT_EQ(out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>", 0), 0u) << out;
  EXPECT_NE(out.find("<w:document xmlns:wpc=\"urn:wpc\" xmlns:w="), std::string::npos);
  EXPECT_NE(out.find("w:rsidR=\"00A1\" w:rsidP=\"00B2\""), std::string::npos);
  EXPECT_NE(out.find("> Zo\xC3\xAB  &lt;&amp;&gt; <"), std::string::npos) << out;
  EXPECT_NE(out.find("<!-- note --><?pi data?>"), std::string::npos);
  // CDATA is written as CDATA again, not turned into escaped text.
  EXPECT_NE(out.find("<![CDATA[a<b]]>"), std::string::npos);
  EXPECT_NE(out.find("<w:body>\n  <w:p"), std::string::npos);
  // A second trip changes nothing.
  EXPECT_EQ(text(SafeXML::serialise(SafeXML::parse(bytes(out), "p"))), out);

  // UTF-16 in, UTF-8 out, declared as such.
  XMLDocument u = SafeXML::parse(utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>\u00e9</r>", false, true), "u");
  std::string uo = text(SafeXML::serialise(u));
  // The encoding is rewritten to match the bytes, and no standalone is added because the input had
  // none.
  EXPECT_EQ(uo, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\xC3\xA9</r>\n");
  // No declaration in, none out.
  EXPECT_EQ(text(SafeXML::serialise(SafeXML::parse(bytes("<r/>"), "p"))), "<r/>\n");
}

// A name a tree holds stands in the bytes it was read from; UTF-16 bytes are
// not looked into. Whatever a reference in text or values makes is no name.
TEST(SafeXML, MayHoldOnlyNamesWrittenInTheMarkup) {
  // Builds little-endian UTF-16 by hand: the byte-order mark, then each ASCII character followed
  // by a zero byte.
  std::string utf16{'\xFF', '\xFE'};
  for (char c : std::string("<a/>")) utf16 += {c, '\0'};
  const struct {
    std::string bytes;
    bool docPr;
  } cases[] = {
      {"<w:document xmlns:w=\"urn:w\" xmlns:wp=\"urn:wp\"><wp:docPr id=\"1\"/></w:document>", true},
      {"<w:document xmlns:w=\"urn:w\" a=\"x\"><w:t>no pictures</w:t></w:document>", false},
      {"<w:document xmlns:w=\"urn:w\" v=\"&#100;ocPr\"><w:t>&#100;ocPr</w:t></w:document>", false},
      {utf16, true},
  };
  for (const auto& c : cases) {
    // True only means that the name may be there, as the UTF-16 row shows, which holds no docPr at
    // all. False is the binding answer. In the third row the reference &#100; is a d, so the name
    // appears in text and in a value, but not as a name.
    EXPECT_EQ(SafeXML::mayHoldName(bytes(c.bytes), "docPr"), c.docPr) << c.bytes;
    // Only a false answer is compared with the tree, since a caller who skips the parse on the
    // strength of it would miss the element if it were wrong.
    if (!c.docPr) {
      const XMLDocument tree = SafeXML::parse(bytes(c.bytes), "test.xml");
      for (const XMLElement e : tree.rootElement()->eachDescendant()) EXPECT_NE(e.localNameView(), "docPr");
    }
  }
}

}  // namespace xml_safe_xml_tests
