// The part rewriters every format shares: one attribute, one node, shapes,
// document properties, theme names and hyperlink targets.

#include "ODFTestSupport.h"
#include "OoxmlTestSupport.h"

#include "duzadezi/Package/Workspace.h"
#include "duzadezi/Pseudonymize.h"
#include "Pseudonymize/Pseudonymizer.h"

#include <gtest/gtest.h>

using namespace duzadezi;

namespace {

// The two forms of the person's name are one entry, so both turn into (PERSON-1). The other kinds
// are numbered on their own, which gives (ORG-1) and (EMAIL-1).
Mapping people() {
  Mapping mapping;
  mapping.add("PERSON", {"Jane Smith", "Smith"});
  mapping.add("ORG", {"Acme"});
  mapping.add("EMAIL", {"jane@example.org"});
  return mapping;
}

// The x prefix belongs to none of the drawing vocabularies. It lets a test place a name attribute
// that the shape rewriter has to leave alone.
const std::string drawingNamespaces =
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" xmlns:x=\"urn:example:other\"";

// A part that does not exist gives an empty string, so a search in it fails and the test reports
// it instead of crashing.
std::string partOf(Workspace& workspace, const std::string& part) {
  const auto data = workspace.data(part);
  return data ? std::string(data->begin(), data->end()) : std::string();
}

// Relationship types that tie the two property parts to the package, so the properties can be
// found from the root.
const std::string coreType = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
const std::string appType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";

}  // namespace

TEST(PartRewriters, AttributesNodesAndShapes) {
  const Replacer replacer(people());
  // Not const, because the rewriters below change this tree in place and the later checks build on
  // what the earlier ones left.
  auto document = ooxmltest::parseXML(
      "<root " + drawingNamespaces +
      "><wp:docPr id=\"1\" name=\"Picture 1\" descr=\"Jane Smith on holiday\" "
      "title=\"Smith\" x:name=\"Smith\"/><pic:cNvPr id=\"2\" name=\"Smith.png\"/>"
      "<a:p><a:r><a:t>Sent by Jane </a:t></a:r><a:br/><a:r><a:t>Sm</a:t></a:r><a:r><a:t>ith</a:t></a:r></a:p>"
      "<a:p><a:r><a:t>Jane</a:t></a:r><a:r><a:br/></a:r><a:r><a:t>Smith</a:t></a:r></a:p>"
      "<note>Smith and Acme</note></root>");
  const auto root = *document.rootElement();
  // descr 1, title 1, the other picture's name 1, the first paragraph across a break 1; in the
  // second paragraph a break inside a run is no space, so "JaneSmith" holds no value
  EXPECT_EQ(Pseudonymizer::shapes(root, replacer), 4);
  const std::string out = ooxmltest::serialise(document);
  // The namespaced attribute still has the surname after the shape pass. It is replaced further
  // down, by a call that asks for it by namespace.
  EXPECT_NE(out.find("descr=\"(PERSON-1) on holiday\" title=\"(PERSON-1)\" x:name=\"Smith\""), std::string::npos)
      << out;
  // This name holds no mapped value and stays, while the other picture's name changes in part and
  // keeps its extension.
  EXPECT_NE(out.find("name=\"Picture 1\""), std::string::npos) << out;
  EXPECT_NE(out.find("name=\"(PERSON-1).png\""), std::string::npos) << out;
  // A value spread over several runs is written whole into the run where it begins. The next run
  // keeps an empty text element, and the line break that lay inside the value is gone.
  EXPECT_NE(out.find("<a:t>Sent by (PERSON-1)</a:t></a:r><a:r><a:t/></a:r>"), std::string::npos) << out;

  // One attribute: with a namespace only that attribute, without one only an unqualified one.
  const auto docPr = root.childElements()[0];
  EXPECT_EQ(Pseudonymizer::replaceAttribute(docPr, "urn:example:other", "name", replacer), 1);
  EXPECT_EQ(Pseudonymizer::replaceAttribute(docPr, std::nullopt, "missing", replacer), 0);
  // The children are fetched again and the last one is the note. The shape pass skipped it, as the
  // count of four shows, so both of its values are still there to replace.
  const auto notes = root.childElements();
  EXPECT_EQ(Pseudonymizer::replaceText(notes.back(), replacer), 2);
  EXPECT_EQ(notes.back().stringValue(), "(PERSON-1) and (ORG-1)");
  // A second pass finds nothing, because the placeholders hold no mapped value. Rewriting twice
  // does no harm.
  EXPECT_EQ(Pseudonymizer::replaceText(notes.back(), replacer), 0);
}

TEST(PartRewriters, WordPropertiesRewriteOnlyCoreLeaves) {
  // The keywords element has text of its own and a child with text. That mix separates a rewriter
  // that handles leaves from one that handles every element.
  const std::string core =
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>Jane Smith</dc:creator>"
      "<cp:keywords xml:lang=\"en\">Smith<cp:value xml:lang=\"fr\">Acme</cp:value></cp:keywords>"
      "<dc:description>About Smith</dc:description></cp:coreProperties>";
  // The company is a mapped value too, so leaving it alone below is a real choice of the rewriter
  // and not a lack of matches.
  const std::string app =
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
      "<Company>Acme</Company></Properties>";
  Workspace workspace(ooxmltest::packageOf({
      {"[Content_Types].xml", ooxmltest::types(ooxmltest::override("word/document.xml", ooxmltest::mainType))},
      {"_rels/.rels",
       ooxmltest::rels(ooxmltest::officeDocumentRel() + ooxmltest::rel("rId2", coreType, "docProps/core.xml") +
                       ooxmltest::rel("rId3", appType, "docProps/app.xml"))},
      {"word/document.xml", ooxmltest::document("")},
      {"docProps/core.xml", core},
      {"docProps/app.xml", app},
  }));
  const Replacer replacer(people());
  // creator 1, the keyword value 1, description 1; the keywords element itself has a child
  EXPECT_EQ(Pseudonymizer::properties(workspace, replacer), 3);
  const std::string out = partOf(workspace, "docProps/core.xml");
  EXPECT_NE(out.find("<dc:creator>(PERSON-1)</dc:creator>"), std::string::npos) << out;
  // The search starts at the closing bracket of the keywords tag. The loose text before the child
  // stays, and the text of the child is replaced.
  EXPECT_NE(out.find(">Smith<cp:value xml:lang=\"fr\">(ORG-1)</cp:value>"), std::string::npos) << out;
  EXPECT_NE(out.find("About (PERSON-1)"), std::string::npos) << out;
  // The part has to stay the same to the byte, and also unmarked: reading or passing over it must
  // not count as a change.
  EXPECT_EQ(partOf(workspace, "docProps/app.xml"), app);
  EXPECT_FALSE(workspace.isChanged("docProps/app.xml"));
}

TEST(PartRewriters, OpenDocumentMetaRewritesValuesNotNames) {
  // The same surname is put in an attribute that names a field, and mapped values in the text of
  // two elements. Only the text is expected to change.
  const std::string meta = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-meta" + odftest::ns +
                           "><office:meta><meta:initial-creator>Jane Smith</meta:initial-creator>"
                           "<meta:user-defined meta:name=\"Smith\" meta:value-type=\"string\">Acme</meta:user-defined>"
                           "</office:meta></office:document-meta>";
  auto w = odftest::workspace(
      odftest::package(odftest::odtType, {{"content.xml", odftest::content("")}, {"meta.xml", meta}}));
  const Replacer replacer(people());
  // One for the creator and one for the user-defined value. A count of 3 would mean that the field
  // name was rewritten as well.
  EXPECT_EQ(Pseudonymizer::properties(*w, replacer), 2);
  const std::string out = partOf(*w, "meta.xml");
  EXPECT_NE(out.find("<meta:initial-creator>(PERSON-1)</meta:initial-creator>"), std::string::npos) << out;
  EXPECT_NE(out.find("meta:name=\"Smith\" meta:value-type=\"string\">(ORG-1)</meta:user-defined>"), std::string::npos)
      << out;
}

TEST(PartRewriters, ThemeNamesAndHyperlinkTargets) {
  // Five name attributes, four with a mapped value. The one on spPr lies outside the elements
  // whose names are rewritten, and "Office" matches nothing.
  const std::string theme =
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Acme\"><a:themeElements>"
      "<a:clrScheme name=\"Acme colours\"/><a:fontScheme name=\"Smith\"/><a:fmtScheme name=\"Office\"/>"
      "</a:themeElements><a:objectDefaults><a:spDef><a:spPr name=\"Acme\"/></a:spDef></a:objectDefaults></a:theme>";
  const std::string hyperlink = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
  // Gives mapped values to relationships of several kinds, and adds two relationship parts that
  // hold no hyperlink, one of them beside the theme.
  Workspace workspace(ooxmltest::packageOf({
      {"[Content_Types].xml", ooxmltest::types(ooxmltest::override("word/document.xml", ooxmltest::mainType))},
      {"_rels/.rels", ooxmltest::rels(ooxmltest::officeDocumentRel())},
      {"word/document.xml", ooxmltest::document("")},
      {"word/_rels/document.xml.rels",
       ooxmltest::rels(ooxmltest::rel("rId1", hyperlink, "mailto:jane@example.org", true) +
                       ooxmltest::rel("rId2", "image", "media/Smith.png") +
                       ooxmltest::rel("rId3", "theme", "theme/theme1.xml"))},
      {"word/theme/theme1.xml", theme},
      {"word/theme/_rels/theme1.xml.rels", ooxmltest::rels(ooxmltest::rel("rId1", "image", "../media/Acme.png"))},
      {"word/footer_rels.rels", ooxmltest::rels(ooxmltest::rel("rId1", "image", "media/Smith.png"))},
  }));
  const Replacer replacer(people());
  // theme, colour scheme and font scheme; an element of another name keeps its attribute
  EXPECT_EQ(Pseudonymizer::themeNames(workspace, replacer), 3);
  const std::string out = partOf(workspace, "word/theme/theme1.xml");
  // The replacement touches just the matched word, so the name of the colour scheme keeps its
  // second word.
  EXPECT_NE(out.find("name=\"(ORG-1)\"><a:themeElements><a:clrScheme name=\"(ORG-1) colours\"/>"
                     "<a:fontScheme name=\"(PERSON-1)\"/><a:fmtScheme name=\"Office\"/>"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("<a:spPr name=\"Acme\"/>"), std::string::npos) << out;
  // This part lies in the theme folder and has a mapped value in its target, but it is not a
  // theme, so the theme pass leaves it unmarked.
  EXPECT_FALSE(workspace.isChanged("word/theme/_rels/theme1.xml.rels"));

  // Of all the relationships in the package, the mail link is the one hyperlink with a mapped
  // value.
  EXPECT_EQ(Pseudonymizer::hyperlinks(workspace, replacer), 1);
  const std::string rels = partOf(workspace, "word/_rels/document.xml.rels");
  // The scheme in front of the address stays, so the target still reads as a mail link.
  EXPECT_NE(rels.find("Target=\"mailto:(EMAIL-1)\""), std::string::npos) << rels;
  // An image target is the path of a part. Rewriting it without renaming that part would leave the
  // relationship pointing at nothing.
  EXPECT_NE(rels.find("Target=\"media/Smith.png\""), std::string::npos) << rels;
  // Read, but nothing to change: not marked.
  EXPECT_TRUE(workspace.documents.count("word/footer_rels.rels") != 0);
  // Being loaded as a document and being changed are tracked apart, so a part that was merely
  // searched does not count as edited.
  EXPECT_FALSE(workspace.isChanged("word/footer_rels.rels"));
}
