/*
 * Checks what reading a package decides: the format with its macro and template flags, or the
 * reason for a refusal. outcomeOf folds an opened package and two exception types into one
 * Outcome, which same compares and describe prints when they differ. One table test runs archives
 * built in memory through that path. Other tests place size limits just around computed totals,
 * edit an opened package, cancel a read and go through a corpus on disk. An exception of another
 * type is not turned into an Outcome, so it escapes outcomeOf and fails the test.
 */
#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/XML/SafeXML.h"

#include "PackageTestSupport.h"
#include "ZipFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

namespace package_read_tests {

using namespace duzadezi;
using namespace packagetest;
using UF = UnsupportedFormat;

namespace {

// Both flags default to false, so a row that gives just a format also asserts that the file
// carries no macros and is not a template.
struct Opened {
  DocumentFormat format;
  bool macroEnabled = false;
  bool isTemplate = false;
};
using Outcome = std::variant<Opened, UnsupportedFormat, SafeXML::Failure>;

// Gives failure messages a readable form, such as "docx macro template" for a format with both
// flags set. The two get_if checks rule out the first two alternatives, which leaves the last line
// with a parse failure to print.
std::string describe(const Outcome& outcome) {
  if (const auto* opened = std::get_if<Opened>(&outcome))
    return std::string(rawValue(opened->format)) + (opened->macroEnabled ? " macro" : "") +
           (opened->isTemplate ? " template" : "");
  if (const auto* refused = std::get_if<UnsupportedFormat>(&outcome)) return "refused: " + refused->description();
  return "parse failure: " + std::get<SafeXML::Failure>(outcome).description();
}

// Runs one read and turns its result into a value, so a refusal can be compared like a success.
// Leaving out the limits reads with the defaults of ZipArchive::Limits.
Outcome outcomeOf(const Bytes& data, const ZipArchive::Limits& limits = {}) {
  try {
    const OfficePackage package = OfficePackage::read(data, limits);
    // The three fields are copied out here because the package itself ends with the try block.
    return Opened{package.format, package.macroEnabled, package.isTemplate};
  } catch (const UnsupportedFormat& error) {
    return error;
  } catch (const SafeXML::Failure& error) {
    return error;
  }
}

// Two outcomes match when they hold the same alternative with equal contents.
bool same(const Outcome& a, const Outcome& b) {
  // This check has to come first: the std::get calls on b below would throw if b held another
  // alternative than a.
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<Opened>(&a)) {
    const auto& y = std::get<Opened>(b);
    return x->format == y.format && x->macroEnabled == y.macroEnabled && x->isTemplate == y.isTemplate;
  }
  // Equality here covers the detail text too, so a row built with UF::damaged or UF::oversized
  // also pins the exact wording of the reason.
  if (const auto* x = std::get_if<UnsupportedFormat>(&a)) return *x == std::get<UnsupportedFormat>(b);
  return std::get<SafeXML::Failure>(a) == std::get<SafeXML::Failure>(b);
}

// Takes the list by value, so the caller's parts stay as they were and can be reused with another
// addition. The new part goes last in the archive.
Parts withPart(Parts parts, const std::string& name, const std::string& content) {
  parts.emplace_back(name, content);
  return parts;
}

// Swaps the content of a part and keeps its position. A name that is not in the list changes
// nothing, so the name has to be spelled exactly as wordParts spells it.
Parts replaced(Parts parts, const std::string& name, const std::string& content) {
  for (auto& part : parts)
    if (part.first == name) part.second = content;
  return parts;
}

// Builds the fewest bytes that tell the two kinds of old container file apart: a fixed signature,
// zero padding and, when encrypted, a stream name in the text encoding such files use.
Bytes cfb(bool encrypted) {
  Bytes data = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  data.resize(512, 0);
  // Each character is followed by a zero byte, which is UTF-16 little-endian for plain ASCII. The
  // 14 characters become 28 bytes, so the encrypted file is 540 bytes long and the other 512.
  if (encrypted)
    for (const char c : std::string("EncryptionInfo")) {
      data.push_back(static_cast<std::uint8_t>(c));
      data.push_back(0);
    }
  return data;
}

// The mimetype text is the one thing that varies, so a row using this helper shows which verdict
// that text alone leads to.
Parts odf(const std::string& mimetype) {
  return {{"mimetype", mimetype}, {"content.xml", "<office:document-content/>"}};
}

// One row of the table. The title labels the failure message, and the limits stay at their
// defaults unless a row sets them.
struct Case {
  const char* title;
  // A function rather than finished bytes, so the archive is built inside the loop, under the
  // trace that names its row.
  std::function<Bytes()> build;
  Outcome expected;
  ZipArchive::Limits limits = {};
};

}  // namespace

// The rows start from a valid set of parts and change one thing, or build a small file by hand. A
// verdict can thus be traced to a single cause.
TEST(PackageRead, TellsWhatAFileIsOrWhyItIsRefused) {
  const std::string pptxMain = "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";
  const std::vector<Case> cases = {
      {"Word document", [] { return zipOf(wordParts()); }, Opened{DocumentFormat::docx}},
      {"macro-enabled Word document",
       [] { return zipOf(wordParts("application/vnd.ms-word.document.macroEnabled.main+xml")); },
       Opened{DocumentFormat::docx, true, false}},
      {"Word template",
       [] {
         // The main part keeps its name and content. Only its declared content type changes, so
         // the template flag must come from that type.
         return zipOf(wordParts("application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml"));
       },
       Opened{DocumentFormat::docx, false, true}},
      {"macro-enabled Word template",
       [] { return zipOf(wordParts("application/vnd.ms-word.template.macroEnabledTemplate.main+xml")); },
       Opened{DocumentFormat::docx, true, true}},
      {"Excel workbook",
       [] {
         // The part still holds the word-processing XML from wordParts. The row expects xlsx, so
         // the declared type decides and not the markup inside.
         return zipOf(wordParts("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                                "xl/workbook.xml"));
       },
       Opened{DocumentFormat::xlsx}},
      {"Excel template",
       [] {
         return zipOf(wordParts("application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml",
                                "xl/workbook.xml"));
       },
       Opened{DocumentFormat::xlsx, false, true}},
      {"macro-enabled Excel workbook",
       [] { return zipOf(wordParts("application/vnd.ms-excel.sheet.macroEnabled.main+xml", "xl/workbook.xml")); },
       Opened{DocumentFormat::xlsx, true, false}},
      {"macro-enabled Excel template",
       [] { return zipOf(wordParts("application/vnd.ms-excel.template.macroEnabled.main+xml", "xl/workbook.xml")); },
       Opened{DocumentFormat::xlsx, true, true}},
      {"PowerPoint presentation", [pptxMain] { return zipOf(wordParts(pptxMain, "ppt/presentation.xml")); },
       UF(UF::Case::presentation)},
      {"old PowerPoint type", [] { return zipOf(wordParts("application/vnd.ms-powerpoint.x", "ppt/p.xml")); },
       UF(UF::Case::presentation)},
      {"unknown main type", [] { return zipOf(wordParts("application/x-other")); }, UF(UF::Case::notAnOfficeDocument)},
      {"main type in other letter case",
       [] {
         // Differs from wordMain in nothing but the capitals of one word, and is refused: the main
         // type is matched with regard to letter case.
         return zipOf(wordParts("application/vnd.openxmlformats-officedocument.WordprocessingML.document.main+xml"));
       },
       UF(UF::Case::notAnOfficeDocument)},
      {"main part without a content type",
       [] { return zipOf(replaced(wordParts(), "[Content_Types].xml", types(""))); },
       UF(UF::Case::notAnOfficeDocument)},
      {"Strict Open XML",
       [] {
         // The content type still says docx here. The different relationship type in the root
         // relationships is enough for the refusal, and it gets a reason of its own rather than
         // the general one.
         return zipOf(
             replaced(wordParts(), "_rels/.rels",
                      rels(rel("rId1", "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument",
                               "word/document.xml"))));
       },
       UF(UF::Case::strictOOXML)},
      {"no officeDocument relationship", [] { return zipOf(replaced(wordParts(), "_rels/.rels", rels(""))); },
       UF(UF::Case::notAnOfficeDocument)},
      {"external officeDocument relationship",
       [] {
         // Written out by hand because rel has no way to set TargetMode. The target names a part
         // that does exist, yet an external relationship does not count as pointing to the main
         // document.
         return zipOf(replaced(wordParts(), "_rels/.rels",
                               rels("<Relationship Id=\"rId1\" Type=\"" + officeDocument +
                                    "\" Target=\"word/document.xml\" TargetMode=\"External\"/>")));
       },
       UF(UF::Case::notAnOfficeDocument)},
      {"no root relationships part",
       [] {
         // Content types alone do not lead to a main document, even with a part under the usual
         // name.
         return zipOf({{"[Content_Types].xml", types("")}, {"word/document.xml", wordDocument}});
       },
       UF(UF::Case::notAnOfficeDocument)},
      {"no content types",
       [] {
         // The reverse of the row above: the relationship finds the part, but nothing declares its
         // type.
         return zipOf({{"_rels/.rels", rels(rel("rId1", officeDocument, "word/document.xml"))},
                       {"word/document.xml", wordDocument}});
       },
       UF(UF::Case::notAnOfficeDocument)},
      {"root relationships not well-formed",
       [] { return zipOf(replaced(wordParts(), "_rels/.rels", "<Relationships>")); },
       SafeXML::Failure(SafeXML::Failure::Case::malformed, "_rels/.rels")},
      {"content types with a DOCTYPE",
       [] { return zipOf(replaced(wordParts(), "[Content_Types].xml", "<!DOCTYPE x [<!ENTITY a \"b\">]><Types/>")); },
       SafeXML::Failure(SafeXML::Failure::Case::documentTypeDeclaration, "[Content_Types].xml")},
      {"OpenDocument text", [] { return zipOf(odf("application/vnd.oasis.opendocument.text")); },
       Opened{DocumentFormat::odt}},
      {"OpenDocument text with a trailing line break",
       [] { return zipOf(odf("application/vnd.oasis.opendocument.text\r\n")); }, Opened{DocumentFormat::odt}},
      {"OpenDocument text template", [] { return zipOf(odf("application/vnd.oasis.opendocument.text-template")); },
       Opened{DocumentFormat::odt, false, true}},
      {"OpenDocument spreadsheet", [] { return zipOf(odf("application/vnd.oasis.opendocument.spreadsheet")); },
       Opened{DocumentFormat::ods}},
      {"OpenDocument spreadsheet template",
       [] { return zipOf(odf("application/vnd.oasis.opendocument.spreadsheet-template")); },
       Opened{DocumentFormat::ods, false, true}},
      {"OpenDocument graphics", [] { return zipOf(odf("application/vnd.oasis.opendocument.graphics")); },
       UF(UF::Case::notAnOfficeDocument)},
      {"OpenDocument presentation template",
       [] { return zipOf(odf("application/vnd.oasis.opendocument.presentation-template")); },
       UF(UF::Case::presentation)},
      {"encrypted OpenDocument",
       [] {
         // The mimetype is that of a readable text document, so the encryption element in the
         // manifest has to override it. The manifest: prefix is not declared, and the refusal is
         // expected all the same.
         return zipOf(withPart(odf("application/vnd.oasis.opendocument.text"), "META-INF/manifest.xml",
                               "<manifest:manifest><manifest:encryption-data/></manifest:manifest>"));
       },
       UF(UF::Case::passwordProtected)},
      {"iWork package",
       [] {
         // The junk mimetype shows that the Index/Document.iwa entry settles the format even when
         // a mimetype part is present. This layout opens, while the two older ones below are
         // refused.
         return zipOf({{"Index/Document.iwa", "x"}, {"mimetype", "junk"}});
       },
       Opened{DocumentFormat::iwork}},
      {"older iWork package",
       [] {
         return zipOf({{"index.xml", "<sl:document/>"}});
       },
       UF(UF::Case::iWork)},
      {"older iWork package (zip)",
       [] {
         // Two bytes are no complete inner archive, so the verdict cannot rest on parts read from
         // inside it.
         return zipOf({{"Index.zip", "PK"}});
       },
       UF(UF::Case::iWork)},
      {"empty archive", [] { return zipOf({}); }, UF(UF::Case::notAnOfficeDocument)},
      {"only folders",
       [] {
         // Entries whose names end in a slash are folders. Having the folder names of known
         // formats does not make the archive one of them.
         return zipOf({{"word/", ""}, {"xl/", ""}});
       },
       UF(UF::Case::notAnOfficeDocument)},
      {"other ZIP",
       [] {
         return zipOf({{"readme.txt", "hello"}});
       },
       UF(UF::Case::notAnOfficeDocument)},
      {"not a ZIP", [] { return bytes("just some text"); }, UF(UF::Case::notAnOfficeDocument)},
      {"old binary Office file", [] { return cfb(false); }, UF(UF::Case::legacyBinary)},
      {"encrypted Office file", [] { return cfb(true); }, UF(UF::Case::passwordProtected)},
      {"RTF", [] { return bytes("{\\rtf1\\ansi hello}"); }, UF(UF::Case::rtf)},
      {"flat OpenDocument",
       [] { return bytes("<?xml version=\"1.0\"?>\n<office:document xmlns:office=\"urn:x\" office:mimetype=\"x\"/>"); },
       UF(UF::Case::flatODF)},
      {"ZIP bomb",
       [] {
         // Ten bytes that really inflate to ten bytes. The sizes forged below are what make it
         // look like a bomb, so the refusal rests on declared sizes and does not need the data to
         // expand.
         fixtures::Entry e = fixtures::deflated("word/document.xml", Bytes(10, 'a'));
         // At a ratio of 200, a declared size of 100,000,000 would need at least 500,000 packed
         // bytes. Ten bytes deflate to far fewer.
         e.uncompressedSize = 100000000;
         e.localUncompressed = 0xFFFFFFFF;
         fixtures::Archive a;
         // The archive has no content types or relationships either. The expected reason shows
         // that the size check speaks before the format is looked for.
         a.entries = {e};
         return a.build();
       },
       UF::oversized("word/document.xml would inflate to more than 200 times its packed size", true)},
      {"damaged archive",
       [] {
         fixtures::Archive a;
         // A name that climbs out of the archive's folder is reason enough to refuse the whole
         // archive, whatever the entry holds.
         a.entries = {fixtures::stored("../evil.xml", "x")};
         return a.build();
       },
       UF::damaged("unsafe entry name ../evil.xml")},
      {"name carrying a terminal escape",
       [] {
         fixtures::Archive a;
         // The hex escape ends at the bracket, so the name holds one raw escape byte. In the
         // expected text the doubled backslash stands for a printed \x1B, so the message shows the
         // byte as four visible characters and a terminal does not act on it.
         a.entries = {fixtures::stored("a\x1B[2J/../x", "x")};
         return a.build();
       },
       UF::damaged("unsafe entry name a\\x1B[2J/../x")},
      {"entry failing its checksum",
       [] {
         fixtures::Archive a;
         for (const auto& [name, content] : wordParts()) a.entries.push_back(fixtures::deflated(name, bytes(content)));
         // wordParts puts the main part third, so index 2 is word/document.xml, the name in the
         // expected message. The XOR flips 16 bits, which cannot give back the right checksum.
         a.entries[2].crc ^= 0xFFFF;
         return a.build();
       },
       UF::damaged("entry word/document.xml fails its checksum")},
  };
  // Nothing in the loop stops at a mismatch, so one run reports every row that differs.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const Outcome outcome = outcomeOf(c.build(), c.limits);
    EXPECT_TRUE(same(outcome, c.expected)) << describe(outcome) << "\nexpected " << describe(c.expected);
  }
}

// Pins the wording shown to a user. The detail is optional for an oversized file, and the second
// argument of oversized picks the sentence about tight packing instead of the one about size.
TEST(PackageRead, RefusalTexts) {
  EXPECT_EQ(UF::damaged("entry a fails its checksum").description(),
            "This file could not be read safely: entry a fails its checksum.");
  EXPECT_EQ(
      UF(UF::Case::oversized).description(),
      "This file expands to more than any Word, Excel or LibreOffice document holds, so Calverin did not open it.");
  EXPECT_EQ(UF::oversized("word/document.xml inflates to more than 256 MB of XML").description(),
            "This file expands to more than any Word, Excel or LibreOffice document holds (word/document.xml "
            "inflates to more than 256 MB of XML), so Calverin did not open it.");
  EXPECT_EQ(UF::oversized("word/document.xml would inflate to more than 200 times its packed size", true).description(),
            "This file is packed far more tightly than any Word, Excel or LibreOffice document (word/document.xml "
            "would inflate to more than 200 times its packed size), so Calverin did not open it.");
  // The detail takes part in equality. Without that, same would accept a refusal for the wrong
  // reason.
  EXPECT_NE(UF::damaged("a"), UF::damaged("b"));
  EXPECT_EQ(UF::damaged("a"), UF::damaged("a"));
}

TEST(PackageRead, PartsThatReadAsXMLMeetTheXMLLimits) {
  // A picture named .svg is not XML by name but is by content.
  // The limit lets every part named as XML through, and not the picture.
  ZipArchive::Limits limits;
  Parts parts = wordParts();
  std::size_t largest = 0;
  for (const auto& [name, content] : parts) largest = std::max(largest, content.size());
  // Set to the size of the largest standard part, so the three original parts just fit and the
  // added picture is the one that can exceed it.
  limits.maxXMLPartSize = static_cast<std::int64_t>(largest);
  // Holds as many spaces as the largest part has bytes, plus its tags, so it is over the limit by
  // the length of those tags. The two leading spaces check that content is recognised as XML past
  // white space.
  const std::string svg = "  <svg xmlns=\"http://www.w3.org/2000/svg\">" + std::string(largest, ' ') + "</svg>";
  EXPECT_TRUE(
      same(outcomeOf(zipOf(withPart(parts, "word/media/image1.svg", svg)), limits),
           UF::oversized("word/media/image1.svg inflates to more than " + std::to_string(largest) + " bytes of XML")));
  // The same bytes under a name that the reader already counts as XML meet its own limit.
  limits.maxXMLPartSize = 100000;
  EXPECT_TRUE(
      same(outcomeOf(zipOf(withPart(parts, "word/media/image1.svg", svg)), limits), Opened{DocumentFormat::docx}));

  // The total: XML-named parts plus parts that read as XML.
  ZipArchive::Limits total;
  // The sum for the parts that are XML by name. The picture's size is added separately below.
  std::size_t named = 0;
  for (const auto& [name, content] : parts) named += content.size();
  // One byte short of the real total. With 1,500 bytes of named parts and a 900-byte picture the
  // limit would be 2,399: refused here, and opened after the increment below makes it 2,400. The
  // limit itself is thus still allowed.
  total.maxTotalXMLSize = static_cast<std::int64_t>(named + svg.size()) - 1;
  EXPECT_TRUE(same(outcomeOf(zipOf(withPart(parts, "word/media/image1.svg", svg)), total),
                   UF::oversized("its XML parts together inflate to more than " +
                                 std::to_string(total.maxTotalXMLSize) + " bytes")));
  total.maxTotalXMLSize += 1;
  EXPECT_TRUE(
      same(outcomeOf(zipOf(withPart(parts, "word/media/image1.svg", svg)), total), Opened{DocumentFormat::docx}));

  // The XML ratio applies to them: 1 MiB of spaces deflates far below 1/200.
  const std::string airy = "<svg>" + std::string(1 << 20, ' ') + "</svg>";
  EXPECT_TRUE(same(outcomeOf(zipOf(withPart(parts, "word/media/big.svg", airy))),
                   UF::oversized("word/media/big.svg would inflate to more than 200 times its packed size", true)));
  // The same content stored without compression has a ratio of 1 and opens, which shows that the
  // content and its size are acceptable.
  EXPECT_TRUE(same(outcomeOf(zipOf(withPart(parts, "word/media/big.svg", airy), ZipWriter::Method::stored)),
                   Opened{DocumentFormat::docx}));
}

// Content types with a DOCTYPE are refused outright in the table above, but a picture may declare
// entities. What they expand to then counts towards the XML total.
TEST(PackageRead, EntityGrowthCountsAgainstTheXMLTotal) {
  // 100 references to a 600-byte entity: about 60 KB of growth, under the guard's bound.
  std::string refs;
  for (int i = 0; i < 100; ++i) refs += "&e;";
  const std::string svg = "<!DOCTYPE svg [<!ENTITY e \"" + std::string(600, 'x') + "\">]><svg>" + refs + "</svg>";
  const Parts parts = withPart(wordParts(), "word/media/a.svg", svg);
  std::size_t named = 0;
  for (const auto& [name, content] : wordParts()) named += content.size();
  ZipArchive::Limits limits;
  // Leaves 50,000 bytes of room beyond the raw parts. The 100 references of 3 characters grow to
  // 60,000, so the raw bytes fit and the expansion does not.
  limits.maxTotalXMLSize = static_cast<std::int64_t>(named + svg.size()) + 50000;
  EXPECT_TRUE(same(outcomeOf(zipOf(parts), limits),
                   UF::oversized("the entities word/media/a.svg declares make its XML more than " +
                                 std::to_string(limits.maxTotalXMLSize) + " bytes")));
  // Now there are 70,000 bytes of room, more than the growth, and the same package opens.
  limits.maxTotalXMLSize += 20000;
  EXPECT_TRUE(same(outcomeOf(zipOf(parts), limits), Opened{DocumentFormat::docx}));
}

// First checks what a read keeps about the source archive, then how editing changes the part list.
TEST(PackageRead, PackageFieldsAndEditing) {
  fixtures::Archive a;
  for (const auto& [name, content] : wordParts()) a.entries.push_back(fixtures::deflated(name, bytes(content)));
  // Added at the front, so every other entry moves up by one. Index 1 below is therefore the
  // content types part, not the relationships.
  a.entries.insert(a.entries.begin(), fixtures::stored("word/", ""));
  a.entries[1].dosDate = 0x5A21;
  a.comment = bytes("made by hand");
  OfficePackage package = OfficePackage::read(a.build(), {});
  // Three parts and one folder. The folder stays among the source entries but is not a part, so
  // partNames has three names.
  EXPECT_EQ(package.sourceEntries.size(), 4u);
  EXPECT_EQ(package.sourceEntries[1].dosDate, 0x5A21);
  EXPECT_EQ(package.sourceComment, bytes("made by hand"));
  EXPECT_EQ(package.partNames, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml"}));
  EXPECT_EQ(package.mainDocumentPart(), "word/document.xml");

  package.set("_rels/.rels", bytes("x"));
  // Setting an existing part replaces its content and keeps its place, which matters because parts
  // are written in package order.
  EXPECT_EQ(package.partNames[1], "_rels/.rels");
  package.set("new.bin", bytes("y"));
  // A name that was not there yet is added at the end.
  EXPECT_EQ(package.partNames.back(), "new.bin");
  package.remove("absent");
  // Three parts and new.bin. Removing a name that is absent is no error and changes nothing.
  EXPECT_EQ(package.partNames.size(), 4u);
  package.remove("_rels/.rels");
  EXPECT_FALSE(package.contains("_rels/.rels"));
  EXPECT_EQ(package.partNames.size(), 3u);
  // The main part is found through the root relationships, so it is gone once they are, although
  // word/document.xml is still in the package.
  EXPECT_EQ(package.mainDocumentPart(), std::nullopt);
}

// The stop is requested before the read begins, so the result does not depend on timing. outcomeOf
// is not used because it does not catch CancellationError.
TEST(PackageRead, CancelledReadStops) {
  std::stop_source source;
  source.request_stop();
  EXPECT_THROW(OfficePackage::read(zipOf(wordParts()), {}, source.get_token()), CancellationError);
}

TEST(PackageRead, RealCorpus) {
  // The corpus may be absent on a machine, and then the test is skipped rather than failed. One
  // file is taken as the sign that the whole set is there.
  if (!std::filesystem::exists(corpus("dirty.docx"))) GTEST_SKIP() << "corpus not present";
  // Broken embedded files and dangling relationships do not stop a document from opening. Missing
  // content types are a refusal, while unreadable ones are a parse failure that names the part.
  const std::vector<std::pair<const char*, Outcome>> files = {
      {"dirty.docx", Opened{DocumentFormat::docx}},
      {"comment.docx", Opened{DocumentFormat::docx}},
      {"dangling_rels.docx", Opened{DocumentFormat::docx}},
      {"dangling_rels.xlsx", Opened{DocumentFormat::xlsx}},
      {"embedded.docx", Opened{DocumentFormat::docx}},
      {"embedded_corrupted.docx", Opened{DocumentFormat::docx}},
      {"dirty_with_nsid.docx", Opened{DocumentFormat::docx}},
      {"revision.docx", Opened{DocumentFormat::docx}},
      {"dirty.odt", Opened{DocumentFormat::odt}},
      {"weird_producer.odt", Opened{DocumentFormat::odt}},
      {"embedded_corrupted.odt", Opened{DocumentFormat::odt}},
      {"no_content_types.docx", UF(UF::Case::notAnOfficeDocument)},
      {"malformed_content_types.docx", SafeXML::Failure(SafeXML::Failure::Case::malformed, "[Content_Types].xml")},
      {"broken_xml_content_types.docx", SafeXML::Failure(SafeXML::Failure::Case::malformed, "[Content_Types].xml")},
      {"dirty.odg", UF(UF::Case::notAnOfficeDocument)},
      {"dirty.epub", UF(UF::Case::notAnOfficeDocument)},
      {"dirty.pdf", UF(UF::Case::notAnOfficeDocument)},
      {"dirty.svg", UF(UF::Case::notAnOfficeDocument)},
  };
  for (const auto& [name, expected] : files) {
    SCOPED_TRACE(name);
    // Read with the default limits, so this also checks that real documents stay within them.
    const Outcome outcome = outcomeOf(readFile(corpus(name)));
    EXPECT_TRUE(same(outcome, expected)) << describe(outcome) << "\nexpected " << describe(expected);
  }
}

}  // namespace package_read_tests
