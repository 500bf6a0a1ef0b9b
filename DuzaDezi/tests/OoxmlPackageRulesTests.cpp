/*
 * Builds small Word packages in memory, runs the PackageRules inspections and cleaning over them,
 * and checks the findings by id, the coverage lists and the parts that remain. Inspection tests
 * pack a list of parts with packageOf and read the Inventory that the rules fill. Cleaning tests
 * change a Workspace in place, then call finish() to get the package whose text they search. Two
 * tests need a fixture file on disk, and one needs a file system with user attributes.
 */
#include "OoxmlTestSupport.h"

#include "duzadezi/Formats/OOXML/Links.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "TempFolder.h"

namespace ooxml_package_rules_tests {

using namespace duzadezi;
using namespace ooxmltest;

namespace {

using Parts = std::vector<std::pair<std::string, std::string>>;

// The text "body" turns up as PKG-3 evidence when this part cannot be reached, so changing it
// breaks that expectation.
const std::string mainDoc = document("<w:p><w:r><w:t>body</w:t></w:r></w:p>");

// A small Word package: content types, root relationships, main part.
Parts wordPackage(const std::string& overrides, const std::string& rootRels, const Parts& more = {}) {
  // Extra root relationships must avoid the id rId1, which officeDocumentRel() already uses. An
  // added XML part without an override falls under the default type application/xml.
  Parts parts = {{"[Content_Types].xml", types(override("word/document.xml", mainType) + overrides)},
                 {"_rels/.rels", rels(officeDocumentRel() + rootRels)},
                 {"word/document.xml", mainDoc}};
  parts.insert(parts.end(), more.begin(), more.end());
  return parts;
}

Inventory inspectOOXML(const Parts& parts) {
  Workspace workspace(packageOf(parts));
  Inventory inv;
  PackageRules::inspectOOXML(workspace, "W-20", inv);
  return inv;
}

// Turns a ZIP without a comment into one with a comment. Such an archive ends with the two-byte
// comment length of its end record, low byte first, so those bytes are overwritten and the comment
// is appended. The 14 bytes of the first comment tested below give 0x0E and 0x00. The length field
// holds at most 65535. The archive comes in by value, so the caller's bytes stay as they were.
Bytes withComment(Bytes zip, const std::string& comment) {
  zip[zip.size() - 2] = static_cast<std::uint8_t>(comment.size() & 0xFF);
  zip[zip.size() - 1] = static_cast<std::uint8_t>(comment.size() >> 8);
  zip.insert(zip.end(), comment.begin(), comment.end());
  return zip;
}

bool has(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

const std::string relsType = "application/vnd.openxmlformats-package.relationships+xml";
// Begins with http, so rel() writes it unchanged instead of building a type from a tail.
const std::string thumbnailType = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail";

}  // namespace

TEST(OoxmlPackageRules, ContainerTraces) {
  const Bytes plain = zipOf(wordPackage("", ""));
  {
    // Our own writer stamps the empty time and writes no extra fields.
    Inventory inv;
    PackageRules::inspectContainer(openPackage(plain), std::nullopt, inv);
    EXPECT_EQ(inv.count("PKG-1"), 0);
    EXPECT_EQ(inv.count("PKG-2"), 0);
    EXPECT_EQ(inv.count("PKG-6"), 0);
  }
  {
    Inventory inv;
    PackageRules::inspectContainer(openPackage(withComment(plain, "made by \xFF tool")), std::nullopt, inv);
    EXPECT_EQ(inv.count("PKG-2"), 1);
    // The byte 0xFF cannot occur in UTF-8, so the evidence has the replacement character U+FFFD,
    // encoded as EF BF BD, in its place.
    EXPECT_EQ(inv.evidence["PKG-2"], std::vector<std::string>{"made by \xEF\xBF\xBD tool"});
  }
  {
    Inventory inv;
    PackageRules::inspectContainer(openPackage(withComment(plain, "   ")), std::nullopt, inv);
    // A comment made of blanks is still a finding, but it leaves no evidence entry.
    EXPECT_EQ(inv.count("PKG-2"), 1);
    EXPECT_EQ(inv.evidence.count("PKG-2"), 0u);
  }
  {
    // A file written by another tool carries times.
    Inventory inv;
    PackageRules::inspectContainer(openPackage(readFile(fixturePath("macro.docm"))), std::nullopt, inv);
    EXPECT_GT(inv.count("PKG-1"), 0);
  }
}

TEST(OoxmlPackageRules, UserAttributesOfTheSourceFile) {
  const calverin::platform::testing::TempFolder scratch;
  const std::filesystem::path path = scratch.path() / "source.docx";
  std::ofstream(path).put('x');
  // The size 21 is the length of the address without its closing zero. The second attribute has an
  // empty value and is set only if the first call succeeded; it must be counted all the same,
  // because an attribute exists by its name.
  const bool supported = ::setxattr(path.c_str(), "user.xdg.origin.url", "https://example.com/x", 21, 0) == 0 &&
                         ::setxattr(path.c_str(), "user.tags", "", 0, 0) == 0;
  if (supported) {
    auto names = ExtendedAttributes::names(path);
    EXPECT_TRUE(has(names, "user.xdg.origin.url"));
    EXPECT_TRUE(has(names, "user.tags"));
    Inventory inv;
    PackageRules::inspectContainer(packageOf(wordPackage("", "")), path, inv);
    EXPECT_EQ(inv.count("PKG-6"), 2);
    // Both attributes count, yet they share one entry, since they belong to the file and not to a
    // part inside the package.
    EXPECT_EQ(inv.finding("PKG-6")->parts, std::vector<std::string>{"(file)"});
  }
  std::filesystem::remove(path);
  EXPECT_TRUE(ExtendedAttributes::names(path).empty());  // gone: nothing, no error
  // Comes last because GTEST_SKIP leaves the test at once; the check on the removed file runs even
  // without attribute support.
  if (!supported) GTEST_SKIP() << "this file system keeps no user attributes";
}

TEST(OoxmlPackageRules, ReachabilityAndUnknownParts) {
  // Without content types every reachable content part is unknown.
  // (The package reader refuses such files, so the part is taken out after reading.)
  auto withoutTypes = packageOf(wordPackage("", ""));
  withoutTypes.remove("[Content_Types].xml");
  Workspace noTypes(withoutTypes);
  Inventory inv;
  PackageRules::inspectOOXML(noTypes, "W-20", inv);
  // The size has to be asserted before the first entry is read. The unknown part is the main
  // document, the one content part here, and the reason has the word "missing" where the type
  // would stand.
  ASSERT_EQ(inv.coverage.unknown.size(), 1u);
  EXPECT_EQ(inv.coverage.unknown[0].reason, "content type missing is not on the allowlist");
  EXPECT_EQ(inv.count("PKG-4"), 1);

  // Without root relationships nothing is reachable.
  auto withoutRoot = packageOf(wordPackage("", ""));
  withoutRoot.remove("_rels/.rels");
  Workspace noRoot(withoutRoot);
  Inventory inv2;
  PackageRules::inspectOOXML(noRoot, "W-20", inv2);
  // The main part still has its type, so it is an orphan (PKG-3) and not an unknown part (PKG-4).
  // Nothing is examined, because the walk starts from the root relationships.
  EXPECT_EQ(inv2.count("PKG-3"), 1);
  EXPECT_EQ(inv2.count("PKG-4"), 0);
  EXPECT_TRUE(inv2.coverage.examined.empty());
  EXPECT_EQ(inv2.evidence["PKG-3"], std::vector<std::string>{"body"});

  // A cycle is walked once; external and missing targets are never reachable.
  Workspace cycle(packageOf(wordPackage(
      "", "",
      {{"word/_rels/document.xml.rels", rels(rel("r1", "styles", "a.xml") + rel("r2", "image", "missing.png") +
                                             rel("r3", "image", "file:///c:/x.png", true))},
       {"word/a.xml", "<a/>"},
       {"word/_rels/a.xml.rels", rels(rel("r1", "styles", "document.xml"))}})));
  auto reach = PackageRules::reachable(cycle);
  // The walk goes from the root to document.xml, on to a.xml and back to document.xml, where it
  // has to stop. The relationships parts it follows are not in the set themselves.
  EXPECT_EQ(reach, (PackageRules::NameSet{"word/a.xml", "word/document.xml"}));
}

TEST(OoxmlPackageRules, ThumbnailSignaturesAndMarkup) {
  const std::string vml = "application/vnd.openxmlformats-officedocument.vmlDrawing";
  auto inv = inspectOOXML(
      wordPackage("<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>" + override("word/vml1.vml", vml) +
                      override("word/people.xml", wmlType("people")),
                  rel("rT1", thumbnailType, "docProps/missing.jpeg") + rel("rT2", thumbnailType, "docProps/thumb.jpeg"),
                  {{"docProps/thumb.jpeg", "jpeg"},
                   {"_xmlsignatures/sig1.xml", "<s/>"},
                   {"_xmlsignatures/sig2.xml", "<s/>"},
                   {"_xmlsignatures/sig3.xml", "<s/>"},
                   {"_xmlsignatures/_rels/origin.sigs.rels", rels("")},
                   {"word/_rels/document.xml.rels",
                    rels(rel("rV", "vmlDrawing", "vml1.vml") +
                         rel("rP", "http://schemas.microsoft.com/office/2011/relationships/people", "people.xml"))},
                   {"word/vml1.vml",
                    "<xml xmlns:x=\"urn:example:vendor\"><shape x:id=\"VENDOR-ID\"><x:note>n</x:note></shape></xml>"},
                   {"word/people.xml", "<people xmlns=\"http://schemas.microsoft.com/office/word/2012/wordml\"/>"},
                   {"customXml/_rels/item1.xml.rels",
                    "<Relationships xmlns=\"urn:vendor:rels\"><v:x xmlns:v=\"urn:v\"/></Relationships>"}}));
  // The second relationship names a part that is there, yet nothing is reported, so the first one
  // of this type decides.
  EXPECT_EQ(inv.count("W-20"), 0);  // the first thumbnail relationship points nowhere
  // Counts the three signature files but not the relationships part below the same folder.
  EXPECT_EQ(inv.count("PKG-5"), 3);
  // A null has to end the test here, because the next line goes through the pointer.
  ASSERT_NE(inv.finding("PKG-8"), nullptr);
  EXPECT_EQ(inv.finding("PKG-8")->parts, std::vector<std::string>{"word/vml1.vml"});
  EXPECT_EQ(inv.count("PKG-8"), 2);  // the vendor attribute and element; unqualified VML passes
  EXPECT_TRUE(has(inv.coverage.examined, "word/vml1.vml"));
  EXPECT_FALSE(has(inv.coverage.examined, "word/people.xml"));  // removed by disposition: not examined
  EXPECT_EQ(inv.count("PKG-4"), 0);
}

TEST(OoxmlPackageRules, CleaningAMacroDocument) {
  Workspace ws(openPackage(readFile(fixturePath("macro.docm"))));
  PackageRules::cleanOOXML(ws, mainType, false);
  auto package = ws.finish();
  EXPECT_FALSE(package.contains("word/vbaProject.bin"));
  const std::string types = text(package.parts.at("[Content_Types].xml"));
  EXPECT_EQ(types.find("macroEnabled"), std::string::npos);
  EXPECT_NE(types.find(mainType), std::string::npos);
  // A removed part has to vanish in three places: the package, the content types and the
  // relationships that pointed to it.
  EXPECT_EQ(text(package.parts.at("word/_rels/document.xml.rels")).find("vbaProject"), std::string::npos);
  EXPECT_FALSE(package.contains("docProps/thumbnail.jpeg"));
  // Reads the written bytes again, so the flag comes from the finished file and not from the state
  // of the cleaned workspace.
  Workspace reopened(openPackage(package.write()));
  EXPECT_FALSE(reopened.package.macroEnabled);
}

TEST(OoxmlPackageRules, CleaningRemovesUnknownOrphanedAndDanglingParts) {
  const std::string comments = wmlType("comments");
  // One package carries many cases. orphan.xml has a type but nothing refers to it, and
  // chained.xml is referred to only by orphan.xml, so both are out of reach. foo.rels lies outside
  // a _rels folder, and gone.xml.rels belongs to a part that is not there.
  Workspace ws(packageOf(wordPackage(
      override("word/comments.xml", comments) + override("word/people.xml", wmlType("people")) +
          override("word/styles.xml", wmlType("styles")) + override("word/orphan.xml", wmlType("styles")) +
          override("word/chained.xml", wmlType("styles")) + override("WORD/STYLES.XML", wmlType("styles")) +
          override("gone%20away.xml", wmlType("styles")) + "<Override ContentType=\"x\"/>",
      "",
      {{"word/_rels/document.xml.rels",
        rels(rel("rC", "comments", "comments.xml") +
             rel("rP", "http://schemas.microsoft.com/office/2011/relationships/people", "people.xml") +
             rel("rS", "styles", "styles.xml") + rel("rU", "image", "untyped.bin") +
             rel("rD", "image", "media/missing.png") + rel("rH", "hyperlink", "https://example.com", true))},
       {"word/comments.xml", std::string("<w:comments ") + wordNamespaces + "/>"},
       {"word/people.xml", "<people xmlns=\"http://schemas.microsoft.com/office/word/2012/wordml\"/>"},
       {"word/styles.xml",
        std::string("<w:styles ") + wordNamespaces +
            " xmlns:v=\"urn:vendor\"><w:docDefaults><w:extLst><w:ext w:uri=\"1\"><v:x>vendor</v:x></w:ext>"
            "</w:extLst></w:docDefaults></w:styles>"},
       {"word/untyped.bin", "??"},
       {"word/orphan.xml", "<o/>"},
       {"word/_rels/orphan.xml.rels", rels(rel("r1", "styles", "chained.xml"))},
       {"word/chained.xml", "<c/>"},
       {"word/foo.rels", rels("")},
       {"word/_rels/gone.xml.rels", rels("")}})));
  PackageRules::cleanOOXML(ws, mainType, true);
  const auto& names = ws.package.partNames;
  EXPECT_TRUE(has(names, "word/comments.xml"));  // comments kept on request
  EXPECT_FALSE(has(names, "word/people.xml"));   // identities go all the same
  EXPECT_FALSE(has(names, "word/untyped.bin"));  // no content type: removed although referenced
  for (const char* gone : {"word/orphan.xml", "word/chained.xml", "word/_rels/orphan.xml.rels", "word/foo.rels",
                           "word/_rels/gone.xml.rels"})
    EXPECT_FALSE(has(names, gone)) << gone;
  EXPECT_TRUE(has(names, "word/styles.xml"));

  auto package = ws.finish();
  const std::string docRels = text(package.parts.at("word/_rels/document.xml.rels"));
  EXPECT_EQ(docRels.find("missing.png"), std::string::npos);          // dangling relationship removed
  EXPECT_NE(docRels.find("https://example.com"), std::string::npos);  // external ones stay
  const std::string styles = text(package.parts.at("word/styles.xml"));
  // Emptying works upwards: without v:x the w:ext is empty, and without w:ext the list around it
  // is.
  EXPECT_EQ(styles.find("<v:x>"), std::string::npos);
  EXPECT_EQ(styles.find("extLst"), std::string::npos);  // emptied extension list removed whole
  const std::string types = text(package.parts.at("[Content_Types].xml"));
  EXPECT_NE(types.find("/WORD/STYLES.XML"), std::string::npos) << types;  // matches a part ignoring case
  // Decoded, this override names "gone away.xml", which matches no part.
  EXPECT_EQ(types.find("gone%20away"), std::string::npos);
  EXPECT_EQ(types.find("orphan.xml"), std::string::npos);
  // An override without a part name matches nothing and goes as well.
  EXPECT_EQ(types.find("ContentType=\"x\""), std::string::npos);
}

TEST(OoxmlPackageRules, ForeignRootIsNotFiltered) {
  Workspace ws(packageOf(
      wordPackage(override("word/x.xml", "application/vnd.vendor+xml") +
                      override("word/theme.xml", "application/vnd.openxmlformats-officedocument.theme+xml"),
                  "",
                  {{"word/_rels/document.xml.rels", rels(rel("r1", "theme", "theme.xml"))},
                   {"word/theme.xml", "<t:theme xmlns:t=\"urn:vendor:theme\"><t:secret>kept</t:secret></t:theme>"}})));
  PackageRules::cleanOOXML(ws, mainType, false);
  auto package = ws.finish();
  // The theme part is reachable and has a known type, so it stays in the package. Its root is in a
  // vendor namespace, and the filter then leaves the whole part alone, child elements included.
  EXPECT_NE(text(package.parts.at("word/theme.xml")).find("kept"), std::string::npos);
}

}  // namespace ooxml_package_rules_tests
