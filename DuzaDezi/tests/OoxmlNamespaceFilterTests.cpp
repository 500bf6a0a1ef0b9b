/*
 * Feeds small Word bodies and bare roots to NamespaceFilter::run and compares its tallies of
 * nodes, attributes and texts, and the markup that remains, with fixed expectations. The third
 * argument decides between counting and removing: false leaves the document as it was, true takes
 * out what it counts. Where a test does both on one document, the count comes first, since a
 * removal leaves nothing for it to find. The second argument decides whether the root element
 * itself is judged.
 */
#include "OoxmlTestSupport.h"

#include "duzadezi/XML/NamespaceFilterRun.h"
#include "duzadezi/XML/Namespaces.h"

#include <gtest/gtest.h>

using namespace duzadezi;
using namespace ooxmltest;

namespace {

const std::string mc = "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

XMLDocument doc(const std::string& inner, const std::string& extra = "") {
  return parseXML(std::string("<w:document ") + wordNamespaces + " " + mc + " xmlns:v=\"urn:vendor\" " + extra +
                  "><w:body>" + inner + "</w:body></w:document>");
}

}  // namespace

TEST(OoxmlNamespaceFilter, ForeignElementsAndAttributes) {
  // The v:note counts as one node and takes the known w:r inside it along; its text is that of the
  // whole subtree, "a" plus "b". An empty attribute value still adds an empty text, and an
  // unprefixed attribute is not foreign.
  auto d = doc("<w:p v:id=\"\" w:rsidR=\"1\" plain=\"x\"><v:note>a<w:r><w:t>b</w:t></w:r></v:note></w:p>");
  auto counted = NamespaceFilter::run(d, false, false, NS::allowlist());
  EXPECT_EQ(counted.nodes, 1);
  EXPECT_EQ(counted.attributes, 1);
  EXPECT_EQ(counted.texts, (std::vector<std::string>{"", "ab"}));
  EXPECT_NE(bodyOf(d).find("v:note"), std::string::npos);  // counting changes nothing

  auto removed = NamespaceFilter::run(d, false, true, NS::allowlist());
  EXPECT_EQ(removed.nodes + removed.attributes, 2);
  EXPECT_EQ(bodyOf(d), "<w:p w:rsidR=\"1\" plain=\"x\"/>");
}

// Foreign neighbours go one after another, each counted once in document
// order, and the walk goes on below the known elements after them.
TEST(OoxmlNamespaceFilter, ForeignNeighboursAllGo) {
  auto d =
      doc("<w:p v:a=\"1\" v:b=\"2\" w:rsidR=\"3\" v:c=\"4\"><v:x>x</v:x><v:y>y</v:y><w:r v:d=\"5\"><v:z>z</v:z>"
          "<w:t>t</w:t></w:r><v:w>w</v:w></w:p>");
  auto counted = NamespaceFilter::run(d, false, false, NS::allowlist());
  EXPECT_EQ(counted.nodes, 4);
  EXPECT_EQ(counted.attributes, 4);
  auto removed = NamespaceFilter::run(d, false, true, NS::allowlist());
  EXPECT_EQ(removed.texts, counted.texts);
  // An element's attributes come before its children: 1, 2 and 4 from the paragraph, then x and y,
  // then 5 from the kept run ahead of its child z, and last w.
  EXPECT_EQ(removed.texts, (std::vector<std::string>{"1", "2", "4", "x", "y", "5", "z", "w"}));
  EXPECT_EQ(bodyOf(d), "<w:p w:rsidR=\"3\"><w:r><w:t>t</w:t></w:r></w:p>");
  EXPECT_EQ(NamespaceFilter::run(d, false, false, NS::allowlist()).texts, std::vector<std::string>{});
}

TEST(OoxmlNamespaceFilter, AlternativeContent) {
  const std::string known =
      "<mc:AlternateContent><mc:Choice Requires=\"w\"><w:p/></mc:Choice>"
      "<mc:Fallback><w:p/></mc:Fallback></mc:AlternateContent>";
  EXPECT_EQ(NamespaceFilter::run(doc(known), false, false, NS::allowlist()).nodes, 0);

  auto d =
      doc("<mc:AlternateContent><mc:Choice Requires=\"v\"><w:p><w:r><w:t>choice</w:t></w:r></w:p></mc:Choice>"
          "<mc:Fallback><w:p><w:r><w:t>fallback</w:t></w:r></w:p></mc:Fallback></mc:AlternateContent>");
  // The prefix v is bound to a namespace off the allowlist, so the whole Choice goes as one node
  // and the Fallback stays.
  auto r = NamespaceFilter::run(d, false, true, NS::allowlist());
  EXPECT_EQ(r.nodes, 1);
  EXPECT_EQ(r.texts, std::vector<std::string>{"choice"});
  EXPECT_NE(bodyOf(d).find("fallback"), std::string::npos);

  // An undeclared prefix in Requires counts as foreign, while a blank list names no prefix and
  // passes.
  EXPECT_EQ(NamespaceFilter::run(doc("<mc:Choice Requires=\"zz\"/>"), false, false, NS::allowlist()).nodes, 1);
  EXPECT_EQ(NamespaceFilter::run(doc("<mc:Choice Requires=\"  \"/>"), false, false, NS::allowlist()).nodes, 0);
}

TEST(OoxmlNamespaceFilter, RootsOutsideTheAllowlistAndUnqualifiedElements) {
  auto foreign = parseXML("<x:root xmlns:x=\"urn:vendor\"><x:a>t</x:a></x:root>");
  // While the root is not judged, a foreign root shields its children too; once it is judged, it
  // counts as one node together with its content.
  EXPECT_EQ(NamespaceFilter::run(foreign, false, true, NS::allowlist()).nodes, 0);
  EXPECT_EQ(NamespaceFilter::run(foreign, true, false, NS::allowlist()).nodes, 1);

  auto bare = parseXML("<xml xmlns:v=\"urn:schemas-microsoft-com:vml\"><shape><v:fill/></shape></xml>");
  EXPECT_EQ(NamespaceFilter::run(bare, false, false, NS::allowlist()).nodes, 0);  // root left alone
  EXPECT_EQ(NamespaceFilter::run(bare, true, false, NS::allowlist()).nodes, 0);   // legacy drawing visited
  // An unqualified element passes under an unqualified root, as above, but not inside a Word body.
  auto mixed = doc("<plain/>");
  EXPECT_EQ(NamespaceFilter::run(mixed, false, false, NS::allowlist()).nodes, 1);
}
