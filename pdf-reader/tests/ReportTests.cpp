// The open report's text form and the XMP scanner.
#include <gtest/gtest.h>

#include "calverin/pdfreader/Inventory/OpenReport.h"
#include "calverin/pdfreader/Inventory/XMPScanner.h"

using namespace calverin::pdfreader;
using calverin::pdf::DivergenceReason;
using calverin::pdf::ToleranceID;

namespace {
// Gives the whole line for a key, without its newline. Searching for the newline, the key and the
// equals sign together keeps a key from matching inside a value or at the end of a longer key.
std::string line(const std::string& text, const std::string& key) {
  auto at = text.find("\n" + key + "=");
  // The first line has no newline before it, so it needs its own test; elsewhere the step of 1
  // skips the newline that was matched.
  if (text.rfind(key + "=", 0) == 0)
    at = 0;
  else if (at == std::string::npos)
    return "<missing>";
  else
    at += 1;
  auto end = text.find('\n', at);
  return text.substr(at, end - at);
}
}  // namespace

TEST(OpenReport, EmptyReportHasNineteenSortedLines) {
  const std::string text = OpenReport{}.canonicalText();
  // Pins the exact text of a default report: keys in alphabetical order, nothing after the equals
  // sign for empty lists, nil for absent values, and a newline after the last line too.
  EXPECT_EQ(
      text,
      "carriers=Carriers(comments: 0, filledFields: 0, attachments: 0, scripts: 0, hiddenLayers: 0, bookmarks: 0, "
      "croppedPages: 0)\nconformanceClaims=\ndivergenceReasons=\ndivergenceRisk=false\nencryption=nil\n"
      "foreignRedactMarks=0\nhybrid=false\nlinearised=false\npartialEncryption=false\nprivateKeys=\nrepaired=false\n"
      "repairs=\nrevisions=\ntolerances=\ntrailingBytes=0\nunreadable=\nusageRights=false\nversion=1.4\nxfa=nil\n");
}

TEST(OpenReport, LinesOfTable) {
  OpenReport r;
  // Object 12 is put in before object 7, but the line must list 7 first. Tolerances and claims
  // below are likewise given out of order and expected sorted, while repairs keep the order in
  // which they were given.
  r.unreadable[{12, 0}] = calverin::pdf::UnreadableReason::noSuchPage(3);
  r.unreadable[{7, 0}] = calverin::pdf::UnreadableReason::of(calverin::pdf::UnreadableReason::Case::syntax);
  r.repairs = {RepairReason::sectionUnreadable(1187), RepairReason::noStartxref()};
  r.tolerances = {{14, 2}, {1, 1}};
  r.carriers.filledFields = 3;
  r.carriers.attachments = 1;
  r.carriers.bookmarks = 12;
  r.conformanceClaims = {Claim::pdfUA(1), Claim::pdfA(2, "B")};
  r.privateKeys = {{"A:\"q\"", 2}, {"B:\x1B\xE2\x80\xAEx", 1}};
  r.xfa = XFAKind::dynamicForm;
  r.revisions = {Revision{100, Revision::Kind::stream, 200, std::nullopt}};
  const std::string text = r.canonicalText();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"unreadable", "unreadable=7 0:syntax,12 0:noSuchPage(3)"},
      {"repairs", "repairs=sectionUnreadable(offset: 1187),noStartxref"},
      {"tolerances", "tolerances=1:1,14:2"},
      {"carriers",
       "carriers=Carriers(comments: 0, filledFields: 3, attachments: 1, scripts: 0, hiddenLayers: 0, bookmarks: 12, "
       "croppedPages: 0)"},
      {"conformanceClaims", "conformanceClaims=pdfA(part: 2, conformance: \"B\"),pdfUA(part: 1)"},
      {"privateKeys", "privateKeys=\"A:\\\"q\\\"\":2,\"B:\\u{1B}\\u{202E}x\":1"},
      {"xfa", "xfa=dynamicForm"},
      {"revisions", "revisions=Revision(xrefOffset: 100, kind: stream, eofOffset: 200, end: nil)"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(line(text, key), value);
  // Filling the fields must not add or remove lines: the count is the same as for the empty
  // report.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 19);
}

// The repaired reason has a fixed place among the tolerances: after number 1 and before number 4.
// With tolerances 1 and 24 it therefore lands in the middle, and with 4 alone it comes first.
TEST(OpenReport, DivergenceRule) {
  const ToleranceID leading{1}, hybrid{4}, dup{24};
  EXPECT_TRUE(OpenReport::divergence(false, {}).empty());
  EXPECT_EQ(OpenReport::divergence(true, {}), (std::vector<DivergenceReason>{DivergenceReason::repaired()}));
  EXPECT_EQ(OpenReport::divergence(true, {leading, dup}),
            (std::vector<DivergenceReason>{DivergenceReason::tolerance(leading), DivergenceReason::repaired(),
                                           DivergenceReason::tolerance(dup)}));
  EXPECT_EQ(OpenReport::divergence(true, {hybrid}),
            (std::vector<DivergenceReason>{DivergenceReason::repaired(), DivergenceReason::tolerance(hybrid)}));
}

namespace {
// The span takes its length from the string's size, so zero bytes in UTF-16 input are passed on
// and do not end the text.
XMPScanner::Claims scan(const std::string& text) {
  calverin::pdf::Fuel fuel(calverin::pdf::Fuel::unbounded);
  return XMPScanner::claims(calverin::pdf::ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                            calverin::pdf::Limits::standard(), fuel);
}
const std::string rdf = "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"";
// The leading space lets these declarations be appended straight to an element name.
const std::string ids =
    " xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\"";
std::string packet(const std::string& description) {
  return "<?xpacket begin=\"\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF " + rdf + ">" + description +
         "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}
std::string element(const std::string& body) {
  return packet("<rdf:Description" + ids + ">" + body + "</rdf:Description>");
}
}  // namespace

TEST(XMPScanner, TableOfPackets) {
  using Set = std::set<Claim>;
  // A result is either a set of claims or a reason why the packet cannot be scanned. An empty set
  // means that scanning succeeded and found no claim, which is a different outcome from a failure.
  struct Case {
    const char* name;
    std::string text;
    XMPScanner::Claims expected;
  };
  // These cases have no packet around them, so the depth is exact: 127 open elements plus b make
  // 128, which is accepted, while c as the 128th and b inside it make 129, which is a syntax
  // failure.
  std::string deep;
  for (int i = 0; i < 127; ++i) deep += "<a>";
  std::string deepEnd;
  for (int i = 0; i < 127; ++i) deepEnd += "</a>";
  // A part is trimmed and may have a leading zero, so 02 gives 2, while 2.0 and a ten-digit number
  // give no claim and no failure. An unsupported form fails the whole packet: the child element
  // case loses its valid pdfuaid claim as well. DOCTYPE is matched by its upper-case spelling,
  // even inside a comment. In the end tag case both prefixes are bound to the same namespace, yet
  // the tags must match as written. C0 AF is an overlong form of the slash, which UTF-8 forbids.
  const std::vector<Case> cases = {
      {"empty", "", Set{}},
      {"attributes", packet("<rdf:Description" + ids + " pdfaid:part=\"2\" pdfaid:conformance=\"B\"/>"),
       Set{Claim::pdfA(2, "B")}},
      {"padded part", element("<pdfaid:part>\n 02 \n</pdfaid:part>"), Set{Claim::pdfA(2, std::nullopt)}},
      {"fraction", element("<pdfaid:part>2.0</pdfaid:part>"), Set{}},
      {"ten digits", element("<pdfaid:part>1234567890</pdfaid:part>"), Set{}},
      {"child element", element("<pdfaid:part><b/>2</pdfaid:part><pdfuaid:part>1</pdfuaid:part>"),
       XMPUnscannable::unsupportedForm},
      {"parseType", element("<pdfaid:part rdf:parseType=\"Literal\">2</pdfaid:part>"), XMPUnscannable::unsupportedForm},
      {"cdata joins", element("<pdfuaid:part>1<![CDATA[]]></pdfuaid:part>"), Set{Claim::pdfUA(1)}},
      {"default namespace", element("<part xmlns=\"http://www.aiim.org/pdfa/ns/id/\">3</part>"),
       Set{Claim::pdfA(3, std::nullopt)}},
      {"hex reference", element("<pdfaid:part>2</pdfaid:part><pdfaid:conformance>&#x41;</pdfaid:conformance>"),
       Set{Claim::pdfA(2, "A")}},
      {"reference to 1", element("<pdfaid:part>&#1;</pdfaid:part>"), XMPUnscannable::syntax},
      {"surrogate reference", element("<pdfaid:part>&#xD800;</pdfaid:part>"), XMPUnscannable::syntax},
      {"unknown entity", element("<pdfaid:part>&nbsp;</pdfaid:part>"), XMPUnscannable::syntax},
      {"upper X", element("<pdfaid:part>&#X41;</pdfaid:part>"), XMPUnscannable::syntax},
      {"doctype in comment", "<!-- <!DOCTYPE x> --><a/>", XMPUnscannable::doctype},
      {"lower-case doctype", "<!-- <!doctype x> --><a/>", Set{}},
      {"end tag prefix", "<a:b xmlns:a=\"u\" xmlns:c=\"u\"></c:b>", XMPUnscannable::syntax},
      {"127 plus description", deep + "<b/>" + deepEnd, Set{}},
      {"128 open then one more", deep + "<c><b/></c>" + deepEnd, XMPUnscannable::syntax},
      {"bad utf-8", "<a>\xC0\xAF</a>", XMPUnscannable::encoding},
      {"first description wins",
       packet("<rdf:Description" + ids +
              "><pdfaid:part rdf:resource=\"x\"/></rdf:Description>"
              "<rdf:Description" +
              ids + " pdfaid:part=\"1\"/>"),
       XMPUnscannable::unsupportedForm},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scan(c.text), c.expected);
  }
}

TEST(XMPScanner, EncodingsAndLimits) {
  const std::string utf8 = element("<pdfuaid:part>1</pdfuaid:part>");
  std::string le = "\xFF\xFE", bare;
  // The text is pure ASCII, so adding a zero byte after each character gives valid UTF-16LE; FF FE
  // in front is its byte order mark.
  for (char c : utf8) {
    le += c;
    le += '\0';
    bare += c;
    bare += '\0';
  }
  EXPECT_EQ(scan(le), XMPScanner::Claims(std::set<Claim>{Claim::pdfUA(1)}));
  bare = "<\0?\0" + bare.substr(4);
  // The length 16 is needed because the literal holds zero bytes: eight characters of two bytes.
  // substr(2) drops the byte order mark, so the encoding must be recognised from the XML
  // declaration alone.
  EXPECT_EQ(scan(std::string("<\0?\0x\0m\0l\0 \0?\0>\0", 16) + le.substr(2)),
            XMPScanner::Claims(std::set<Claim>{Claim::pdfUA(1)}));
  // One extra byte leaves half a UTF-16 unit at the end. The next input starts with the UTF-32BE
  // byte order mark, which is refused too.
  EXPECT_EQ(scan(le + "x"), XMPScanner::Claims(XMPUnscannable::encoding));
  EXPECT_EQ(scan(std::string("\x00\x00\xFE\xFF\x00", 5)), XMPScanner::Claims(XMPUnscannable::encoding));

  calverin::pdf::Limits limits = calverin::pdf::Limits::standard();
  // The limit is inclusive: a packet of 4 bytes is scanned and one of 5 is refused, although the
  // fifth is just a space.
  limits.xmpPacket = 4;
  calverin::pdf::Fuel fuel(calverin::pdf::Fuel::unbounded);
  const calverin::pdf::Bytes four{'<', 'a', '/', '>'}, five{'<', 'a', '/', '>', ' '};
  EXPECT_EQ(XMPScanner::claims(four, limits, fuel), XMPScanner::Claims(std::set<Claim>{}));
  EXPECT_EQ(XMPScanner::claims(five, limits, fuel), XMPScanner::Claims(XMPUnscannable::tooLarge));
  // Ten units cannot cover a packet of several hundred bytes. Running out of fuel throws, unlike
  // the faults above, which come back as results.
  calverin::pdf::Fuel little(10);
  EXPECT_THROW((void)XMPScanner::claims(calverin::pdf::Bytes(utf8.begin(), utf8.end()),
                                        calverin::pdf::Limits::standard(), little),
               calverin::pdf::PDFFailure);
}
