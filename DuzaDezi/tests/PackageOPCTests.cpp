/*
 * Pins down how part names, relationship targets and content types are worked out from plain
 * strings and small parsed documents. A relationships part is named from its source part and back,
 * and targets are resolved against the source's folder and made relative again; both pairs are
 * checked as round trips. Parsed relationships carry the resolved name beside the target as
 * written. In the path functions an empty source stands for the package root.
 */
#include "duzadezi/Package/ContentTypes.h"
#include "duzadezi/Package/OPC.h"
#include "duzadezi/Package/Relationship.h"
#include "duzadezi/XML/SafeXML.h"

#include <gtest/gtest.h>

using namespace duzadezi;

namespace {

XMLDocument parsed(const std::string& text) {
  return SafeXML::parse(SafeXML::Bytes(text.begin(), text.end()), "test.xml");
}

}  // namespace

TEST(PackageOPC, RelationshipsPartNames) {
  EXPECT_EQ(OPC::relsPath("word/document.xml"), "word/_rels/document.xml.rels");
  EXPECT_EQ(OPC::relsPath("document.xml"), "_rels/document.xml.rels");
  // The name goes between _rels/ and .rels inside the part's own folder, so the root's empty name
  // leaves just those two pieces.
  EXPECT_EQ(OPC::relsPath(""), "_rels/.rels");

  EXPECT_EQ(OPC::source("word/_rels/document.xml.rels"), "word/document.xml");
  // An empty string is a real answer, the package root; no value means that the name is not that
  // of a relationships part. Such a name needs both a _rels folder and a lower-case .rels ending.
  EXPECT_EQ(OPC::source("_rels/.rels"), "");
  EXPECT_EQ(OPC::source("_rels/foo.xml.rels"), "foo.xml");
  EXPECT_EQ(OPC::source("word/document.xml"), std::nullopt);
  EXPECT_EQ(OPC::source("word/foo.rels"), std::nullopt);
  EXPECT_EQ(OPC::source("word/_rels/document.xml.RELS"), std::nullopt);
  // The two functions are inverse on ordinary part names.
  for (const char* part : {"word/document.xml", "a.xml", "xl/worksheets/sheet1.xml", ""})
    EXPECT_EQ(OPC::source(OPC::relsPath(part)), part);
}

TEST(PackageOPC, ResolvingTargets) {
  const struct {
    // As written in the relationship, with percent escapes and perhaps a fragment.
    const char* target;
    // The part that owns the relationship; its folder is the starting point unless the target
    // begins with a slash.
    const char* source;
    const char* expected;
  } cases[] = {
      {"media/image1.png", "word/document.xml", "word/media/image1.png"},
      {"../customXml/item1.xml", "word/document.xml", "customXml/item1.xml"},
      {"/xl/workbook.xml", "", "xl/workbook.xml"},
      {"../../a.xml", "word/document.xml", "a.xml"},
      {"a%20b.xml#frag", "x.xml", "a b.xml"},
      {"./sheet1.xml", "xl/workbook.xml", "xl/sheet1.xml"},
      {"a%23b.xml", "x.xml", "a"},                      // a decoded number sign cuts too
      {"bad%zz.xml", "word/x.xml", "word/bad%zz.xml"},  // an invalid escape stays as written
      {"caf%C3%A9.xml", "", "caf\xC3\xA9.xml"},
      {"%FF.xml", "", "%FF.xml"},  // escaped bytes that are not UTF-8
      {"word//media///x.png", "", "word/media/x.png"},
      {"../../../../etc/passwd", "word/document.xml", "etc/passwd"},
  };
  // Steps above the root are dropped: from word/document.xml, ../../a.xml leaves word with the
  // first step, has nothing to leave with the second and ends as a.xml. Escapes are decoded before
  // the fragment is cut, so a%23b.xml becomes a#b.xml and then a.
  for (const auto& c : cases)
    EXPECT_EQ(OPC::resolve(c.target, c.source), c.expected) << c.target << " from " << c.source;
}

TEST(PackageOPC, RelativeTargets) {
  EXPECT_EQ(OPC::relativeTarget("word/media/image1.png", "word/document.xml"), "media/image1.png");
  // One step up leaves sub, and the shared folder word is not repeated.
  EXPECT_EQ(OPC::relativeTarget("word/x.xml", "word/sub/a.xml"), "../x.xml");
  EXPECT_EQ(OPC::relativeTarget("docProps/core.xml", ""), "docProps/core.xml");
  // Here word is the name of a part, so it does not count as shared with the source's folder of
  // the same name.
  EXPECT_EQ(OPC::relativeTarget("word", "word/document.xml"), "../word");
  EXPECT_EQ(OPC::relativeTarget("", "word/document.xml"), "..");
  // Resolving the relative target gives the part back.
  for (const auto& [target, source] :
       std::vector<std::pair<std::string, std::string>>{{"word/media/image1.png", "word/document.xml"},
                                                        {"customXml/item1.xml", "word/document.xml"},
                                                        {"xl/worksheets/sheet1.xml", "xl/workbook.xml"},
                                                        {"a.xml", "b/c/d.xml"}})
    EXPECT_EQ(OPC::resolve(OPC::relativeTarget(target, source), source), target);
}

TEST(PackageOPC, ContentTypesIgnoreCaseAndDecodeOverrides) {
  const ContentTypes types(
      parsed("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"XML\" ContentType=\"application/xml\"/>"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"png\" ContentType=\"image/png\"/>"
             "<Default Extension=\"bin\"/>"
             "<Override PartName=\"/Word/Document.XML\" ContentType=\"main\"/>"
             "<Override PartName=\"/a%20b.xml\" ContentType=\"spaced\"/>"
             "<Override PartName=\"/twice.xml\" ContentType=\"first\"/>"
             "<Override PartName=\"/twice.xml\" ContentType=\"second\"/>"
             "<Override ContentType=\"no part\"/>"
             "<x:Override xmlns:x=\"urn:other\" PartName=\"/other.xml\" ContentType=\"any namespace\"/>"
             "<Override PartName=\"/prefixed.xml\" x:ContentType=\"prefixed\" xmlns:x=\"urn:x\"/>"
             "</Types>"));
  // An override beats the default for the extension, and names are compared without regard to
  // case.
  EXPECT_EQ(types.type("word/document.xml"), "main");
  EXPECT_EQ(types.type("a b.xml"), "spaced");
  // A later override for the same part replaces the earlier one.
  EXPECT_EQ(types.type("twice.xml"), "second");
  EXPECT_EQ(types.type("other.xml"), "any namespace");
  // With its prefixed attribute ignored, this override has no type to give, and the default for
  // xml applies.
  EXPECT_EQ(types.type("prefixed.xml"), "application/xml");  // only unprefixed attributes count
  EXPECT_EQ(types.type("_rels/.rels"), "application/vnd.openxmlformats-package.relationships+xml");
  EXPECT_EQ(types.type("word/media/image1.PNG"), "image/png");
  // The last extension decides; the bin in the middle plays no part.
  EXPECT_EQ(types.type("x.bin.XML"), "application/xml");
  EXPECT_EQ(types.type("mimetype"), std::nullopt);
  // The default for bin has no content type and so counts as not given.
  EXPECT_EQ(types.type("data.bin"), std::nullopt);
  EXPECT_EQ(types.type(""), std::nullopt);
  EXPECT_TRUE(ContentTypes().defaults.empty());
}

TEST(PackageOPC, RelationshipsParse) {
  const auto relationships = Relationship::parse(
      parsed("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"t/image\" Target=\"media/image1.png\"/>"
             "<Relationship Id=\"rId2\" Type=\"t/link\" Target=\"https://example.com/\" TargetMode=\"External\"/>"
             "<Relationship Id=\"rId3\" Type=\"t/link\" Target=\"local.xml\" TargetMode=\"external\"/>"
             "<Relationship Id=\"rId4\" Type=\"t/none\"/>"
             "<Relationship Id=\"rId1\" Type=\"t/dup\" Target=\"../x.xml\"/>"
             "<Other Id=\"rId5\" Type=\"t\" Target=\"y.xml\"/>"
             "</Relationships>"),
      "word/document.xml");
  // Four of the six elements remain: rId4 has no target, and Other is not a relationship. A
  // repeated id is kept both times, in document order, so an id alone does not single out one
  // entry.
  ASSERT_EQ(relationships.size(), 4u);
  EXPECT_EQ(relationships[0], (Relationship{"rId1", "t/image", "media/image1.png", false, "word/media/image1.png"}));
  // An external target lies outside the package, so it has no resolved part name.
  EXPECT_EQ(relationships[1], (Relationship{"rId2", "t/link", "https://example.com/", true, std::nullopt}));
  EXPECT_EQ(relationships[2].resolved, "word/local.xml");  // "external" in lower case is internal
  EXPECT_EQ(relationships[3], (Relationship{"rId1", "t/dup", "../x.xml", false, "x.xml"}));
}
