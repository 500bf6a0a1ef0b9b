// Comments and processing instructions are found everywhere and removed on request.

#include <gtest/gtest.h>

#include "XMLTestSupport.h"
#include "duzadezi/XML/NamespaceFilter.h"
#include "duzadezi/XML/SafeXML.h"

namespace namespace_filter_tests {

using namespace duzadezi;
using namespace xmltest;
// Named here, so that another support namespace a neighbour opens cannot compete with them.
using xmltest::bytes;
using xmltest::readFile;
using xmltest::text;
using xmltest::writeFile;

// Pins the contract of the flag: with false the strays are only counted and quoted, with true the
// same strays are also taken out of the document. The source puts them before the root, after it,
// inside a paragraph, beside text and in an empty comment, so that each position is covered.
TEST(NamespaceFilter, StraysCountsEverywhereAndRemovesOnApply) {
  const std::string source =
      "<?xml version=\"1.0\"?><!-- before --><?mso-application progid=\"Word.Document\"?>"
      "<w:document xmlns:w=\"urn:w\"><w:p><w:r><w:t>keep</w:t></w:r><?pi in para?><!--Jane--></w:p>"
      "<w:p><!----><w:t>x<!-- deep --></w:t></w:p></w:document><!-- after -->";
  XMLDocument doc = SafeXML::parse(bytes(source), "word/document.xml");
  NamespaceFilter::Result counted = NamespaceFilter::strays(doc, false);
  // The XML declaration is not a processing instruction and is left out, so the seven are four
  // comments inside or after the root, one before it and two instructions.
  EXPECT_EQ(counted.nodes, 7);
  EXPECT_EQ(counted.attributes, 0);
  EXPECT_EQ(counted.texts, (std::vector<std::string>{" before ", "mso-application progid=\"Word.Document\"",
                                                     "pi in para", "Jane", "", " deep ", " after "}));
  // Counting changed nothing.
  EXPECT_EQ(NamespaceFilter::strays(doc, false).nodes, 7);

  // The removing call still reports what it removed, so the texts have to match those of the dry
  // run.
  NamespaceFilter::Result removed = NamespaceFilter::strays(doc, true);
  EXPECT_EQ(removed.texts, counted.texts);
  EXPECT_EQ(NamespaceFilter::strays(doc, false).nodes, 0);
  std::string out = text(SafeXML::serialise(doc));
  EXPECT_EQ(out,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<w:document xmlns:w=\"urn:w\"><w:p><w:r><w:t>keep</w:t>"
            "</w:r></w:p><w:p><w:t>x</w:t></w:p></w:document>\n");
}

// An instruction yields its target, then a space and its data if it has data; a comment yields its
// bare content; an element yields its name and its text.
TEST(NamespaceFilter, TextOfNodes) {
  XMLDocument doc = SafeXML::parse(bytes("<r><?target?><!----><?t data?><e>v</e></r>"), "p.xml");
  auto kids = doc.rootElement()->children();
  EXPECT_EQ(NamespaceFilter::text(kids[0]), "target");
  EXPECT_EQ(NamespaceFilter::text(kids[1]), "");
  EXPECT_EQ(NamespaceFilter::text(kids[2]), "t data");
  EXPECT_EQ(NamespaceFilter::text(kids[3]), "e v");
}

}  // namespace namespace_filter_tests
