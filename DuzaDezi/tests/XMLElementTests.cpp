// Element operations by namespace URI and local name, and moves of nodes
// between parents that keep the output well-formed and namespace-correct.

#include <gtest/gtest.h>

#include "XMLTestSupport.h"
#include "duzadezi/XML/Namespaces.h"
#include "duzadezi/XML/SafeXML.h"

namespace xml_element_tests {

using namespace duzadezi;
using namespace xmltest;
// Named here, so that another support namespace a neighbour opens cannot compete with them.
using xmltest::bytes;
using xmltest::readFile;
using xmltest::text;
using xmltest::writeFile;

namespace {

// wdoc further down is built from this while the file's statics are initialised, top to bottom, so
// this line has to stay above it.
const std::string W(NS::wordprocessingML);

XMLDocument doc(const std::string& s) { return SafeXML::parse(bytes(s), "test.xml"); }

std::string out(const XMLDocument& d) { return text(SafeXML::serialise(d)); }

// Takes elements only: name() is dereferenced without a check, and the qualified name is kept, so
// a prefixed element comes out as "b:c2", not "c2".
std::vector<std::string> names(const std::vector<XMLElement>& v) {
  std::vector<std::string> n;
  for (auto& e : v) n.push_back(*e.name());
  return n;
}

// Serialises, parses again with our parser and checks the namespace URI of
// every element against what the caller expects, in document order.
std::vector<std::pair<std::string, std::string>> reparsedNames(const XMLDocument& d) {
  // Going through bytes is the point: a node in memory can carry a URI that the written
  // declarations do not give it, and only a second parse shows what another reader would see.
  XMLDocument again = SafeXML::parse(SafeXML::serialise(d), "again.xml");
  std::vector<std::pair<std::string, std::string>> v;
  auto root = *again.rootElement();
  // descendants() leaves out the element it is called on, so the root is put in by hand. No
  // namespace is recorded as "".
  v.emplace_back(root.uri().value_or(""), *root.localName());
  for (auto& e : root.descendants()) v.emplace_back(e.uri().value_or(""), *e.localName());
  return v;
}

// Opens document and body with only the prefix w bound; wend closes both. A test puts its fragment
// between the two, so the fragment's top elements are children of w:body.
const std::string wdoc = "<w:document xmlns:w=\"" + W + "\"><w:body>";
const std::string wend = "</w:body></w:document>";

}  // namespace

TEST(XMLElement, MatchesByNamespaceNotPrefix) {
  // Four children whose local name is p: the first is bound to W by a prefix, the second by a
  // default declaration, the third has the familiar prefix w bound to another URI, and the last
  // has no namespace. Only the first two may match.
  XMLDocument d =
      doc("<root xmlns:x=\"" + W + "\"><x:p/><p xmlns=\"" + W + "\"/><w:p xmlns:w=\"urn:other\"/><p/></root>");
  auto root = *d.rootElement();
  auto ps = root.children(W, "p");
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_EQ(*ps[0].name(), "x:p");
  EXPECT_EQ(*ps[1].name(), "p");
  // child() gives the first match in document order. The handle comes from a separate lookup, so
  // this also needs two handles on one node to compare equal.
  EXPECT_EQ(root.child(W, "p"), ps[0]);
  EXPECT_FALSE(root.child(W, "q"));
  EXPECT_EQ(root.childElements().size(), 4u);
  EXPECT_FALSE(root.childElements()[3].isElement("", "p"));  // no namespace never matches a named one
}

TEST(XMLElement, AttributeLookupSeparatesNamespaces) {
  // Two attributes share the local name val. One without a prefix has no namespace, even on an
  // element that has one, so std::nullopt and W must reach different attributes.
  XMLDocument d = doc(wdoc + "<w:pStyle w:val=\"A\" val=\"B\"/>" + wend);
  auto e = d.rootElement()->descendants(W, "pStyle")[0];
  EXPECT_EQ(e.value(std::nullopt, "val"), "B");
  EXPECT_EQ(e.value(W, "val"), "A");
  EXPECT_EQ(*e.attributeNode(W, "val")->name(), "w:val");
  EXPECT_FALSE(e.value(std::string_view("urn:none"), "val"));
  EXPECT_TRUE(e.removeAttribute(std::nullopt, "val"));
  // The second call finds nothing and says so by returning false; it must not fall through to
  // w:val, which the count on the next line shows is still there.
  EXPECT_FALSE(e.removeAttribute(std::nullopt, "val"));
  EXPECT_EQ(e.attributes().size(), 1u);
}

TEST(XMLElement, SetKeepsPositionAndAppendsNew) {
  XMLDocument d = doc(wdoc + "<w:p a=\"1\" w:b=\"2\" c=\"3\"/>" + wend);
  auto p = d.rootElement()->descendants(W, "p")[0];
  // An existing attribute is overwritten where it stands and a new one goes to the end. From a,
  // w:b, c the four calls therefore lead to a, w:b, c, w:new, loose, whatever order they are made
  // in for the existing ones.
  p.set(W, "b", "two");
  p.set(W, "new", "n");
  p.set(std::string_view("urn:nobody"), "loose", "l");
  p.set(std::nullopt, "c", "three");
  std::vector<std::string> order;
  for (auto& a : p.attributes()) order.push_back(*a.name() + "=" + a.value());
  EXPECT_EQ(order, (std::vector<std::string>{"a=1", "w:b=two", "c=three", "w:new=n", "loose=l"}));
  // A namespace without a prefix in scope gives a bare attribute that still carries the URI.
  EXPECT_EQ(p.attributeNode(std::string_view("urn:nobody"), "loose")->uri(), "urn:nobody");
  // No declaration for urn:nobody is written, so the URI of loose lives only in the tree: a reader
  // of these bytes finds an attribute without a namespace.
  EXPECT_NE(out(d).find("<w:p a=\"1\" w:b=\"two\" c=\"three\" w:new=\"n\" loose=\"l\"/>"), std::string::npos);
  // The XML namespace is always bound to its own prefix.
  XMLDocument t = doc(wdoc + "<w:t xml:space=\"preserve\"> x </w:t><w:t/>" + wend);
  auto ts = t.rootElement()->descendants(W, "t");
  EXPECT_EQ(ts[0].value(NS::xml, "space"), "preserve");
  // The fragment declares only w, so the prefix xml has to come from the namespace itself and not
  // from a declaration in scope.
  ts[1].set(NS::xml, "space", "preserve");
  EXPECT_NE(out(t).find("<w:t xml:space=\"preserve\"/>"), std::string::npos) << out(t);
}

TEST(XMLElement, DescendantsInDocumentOrder) {
  XMLDocument d = doc("<r xmlns=\"urn:a\"><c1><g1/></c1><c2><g2/></c2></r>");
  auto root = *d.rootElement();
  EXPECT_EQ(names(root.descendants()), (std::vector<std::string>{"c1", "g1", "c2", "g2"}));
  // Index 1 is g1, a leaf with c2 following its parent. A walk that does not stop at the element
  // it began from would run on into c2 here.
  EXPECT_TRUE(root.descendants()[1].descendants().empty());
  // One namespace with several local names: the result follows document order and takes in matches
  // under different parents.
  EXPECT_EQ(names(root.descendantsIn("urn:a", {"g1", "g2"})), (std::vector<std::string>{"g1", "g2"}));
  EXPECT_EQ(names(root.descendants("urn:a", "c2")), (std::vector<std::string>{"c2"}));
  auto g2 = root.descendants("urn:a", "g2")[0];
  EXPECT_EQ(*g2.ancestor([](const XMLElement& e) { return e.localName() == "r"; })->name(), "r");
  // The predicate accepts everything, so an empty answer proves two things: the search begins at
  // the parent and not at the element itself, and the document above the root is not offered as an
  // element.
  EXPECT_FALSE(root.ancestor([](const XMLElement&) { return true; }));
}

// The lazy walks give what the copied lists give, text, comments and
// processing instructions between elements included.
TEST(XMLElement, WalksMatchTheCopiedLists) {
  XMLDocument d =
      doc("<r xmlns=\"urn:a\" xmlns:b=\"urn:b\">t0<c1>t1<g1/><!--x--></c1><?pi d?><b:c2><g2>t2<h/></g2></b:c2>"
          "<c3/>t3</r>");
  const auto root = *d.rootElement();
  // Drains any of the walks into a vector, which lets the lazy result be compared with the copied
  // list in one expression, order included.
  const auto all = [](auto walk) {
    std::vector<XMLElement> out;
    for (const XMLElement e : walk) out.push_back(e);
    return out;
  };
  // Each inner element is used as a starting point too, because a walk has to end at its own
  // subtree: from c1 it yields g1 and must not go on to b:c2.
  for (const XMLElement& e : root.descendants()) {
    EXPECT_EQ(all(e.eachDescendant()), e.descendants()) << *e.name();
    EXPECT_EQ(all(e.eachChildElement()), e.childElements()) << *e.name();
    EXPECT_EQ(e.eachChildElement().empty(), e.childElements().empty()) << *e.name();
  }
  EXPECT_EQ(names(all(root.eachDescendant())), (std::vector<std::string>{"c1", "g1", "b:c2", "g2", "h", "c3"}));
  EXPECT_EQ(names(all(root.eachChildElement())), (std::vector<std::string>{"c1", "b:c2", "c3"}));
  std::vector<XMLNode> children;
  for (const XMLNode n : root.eachChild()) children.push_back(n);
  EXPECT_EQ(children, root.children());
  // The six are t0, c1, the instruction, b:c2, c3 and t3. The comment stands inside c1 and is not
  // a child of the root.
  EXPECT_EQ(children.size(), 6U);
  const auto h = root.descendants("urn:a", "h")[0];
  EXPECT_TRUE(h.eachDescendant().empty());
  EXPECT_TRUE(h.eachChild().empty());
  // Namespace and local name compared in place.
  const auto c2 = root.descendants("urn:b", "c2")[0];
  EXPECT_TRUE(c2.hasURI("urn:b"));
  EXPECT_FALSE(c2.hasURI("urn:a"));
  EXPECT_TRUE(c2.hasLocalName("c2"));
  // The local name is compared without its prefix, so the qualified form does not match.
  EXPECT_FALSE(c2.hasLocalName("b:c2"));
  XMLDocument bare = doc("<r a=\"1\"/>");
  // hasURI("") is false even where there is no namespace, so it cannot be used to ask for the lack
  // of one; an empty uriView() gives that answer.
  EXPECT_FALSE(bare.rootElement()->hasURI(""));
  EXPECT_FALSE(bare.rootElement()->attributes()[0].hasURI(""));
  EXPECT_TRUE(bare.rootElement()->attributes()[0].hasLocalName("a"));
}

// The attribute walk gives what the copied list gives; names and namespaces
// read in place agree with the copies, "" standing for none.
TEST(XMLElement, AttributeWalkAndNamesInPlace) {
  XMLDocument d = doc("<r xmlns=\"urn:a\" xmlns:b=\"urn:b\" b:x=\"1\" y=\"2\" b:z=\"3\"><c/><b:e b:w=\"4\"/>t</r>");
  const auto root = *d.rootElement();
  // Collects the attributes as XMLNode so that both sides of the later comparison have the same
  // element type; the copied list is converted in the same way.
  const auto attributes = [](const XMLElement& e) {
    std::vector<XMLNode> out;
    for (const XMLAttribute a : e.eachAttribute()) out.push_back(a);
    return out;
  };
  // The root is added because descendants() leaves it out, and it is the element with the most
  // attributes here.
  std::vector<XMLElement> elements{root};
  for (const XMLElement& e : root.descendants()) elements.push_back(e);
  for (const XMLElement& e : elements) {
    const auto copied = e.attributes();
    EXPECT_EQ(attributes(e), std::vector<XMLNode>(copied.begin(), copied.end())) << *e.name();
    EXPECT_EQ(e.eachAttribute().empty(), copied.empty()) << *e.name();
    EXPECT_EQ(e.uriView(), e.uri().value_or("")) << *e.name();
    EXPECT_EQ(e.localNameView(), *e.localName()) << *e.name();
    for (const XMLAttribute& a : copied) {
      EXPECT_EQ(a.uriView(), a.uri().value_or("")) << *a.name();
      EXPECT_EQ(a.localNameView(), *a.localName()) << *a.name();
    }
  }
  EXPECT_EQ(root.uriView(), "urn:a");
  // y stays without a namespace although urn:a is the default on this element: default
  // declarations apply to elements, not to attributes.
  EXPECT_EQ(root.attributes()[1].uriView(), "");
  // Index 0 is b:x, so the two xmlns declarations written before it are not counted as attributes.
  EXPECT_EQ(root.attributes()[0].localNameView(), "x");
  // Text, comments and instructions have neither.
  const XMLNode text = root.children().back();
  // The views need no check before use: on a node that has no name or namespace they are empty.
  EXPECT_EQ(text.uriView(), "");
  EXPECT_EQ(text.localNameView(), "");
  EXPECT_TRUE(root.descendants()[0].eachAttribute().empty());
}

// A walk that steps past a node before taking it out goes on to the next one:
// every attribute and element in the namespace goes, the others stay in order.
TEST(XMLElement, WalksStepPastNodesTakenOut) {
  XMLDocument d = doc("<r xmlns:b=\"urn:b\" b:x=\"1\" y=\"2\" b:z=\"3\" b:v=\"4\">"
                      "<b:c/><b:c/><d><b:c/></d><e/><b:c/></r>");
  const auto root = *d.rootElement();
  const auto attributes = root.eachAttribute();
  for (auto it = attributes.begin(); it != attributes.end();) {
    const XMLAttribute a = *it;
    // The step has to come before the removal. Once the attribute is out of the element, the
    // iterator would have no next one to go to from it.
    ++it;
    if (a.hasURI("urn:b")) root.removeAttribute(a);
  }
  const auto children = root.eachChildElement();
  for (auto it = children.begin(); it != children.end();) {
    const XMLElement e = *it;
    ++it;
    // Removal acts on direct children only, so the b:c inside d is never visited and stays. Two
    // b:c elements stand side by side at the start, which would show a walk that skips the
    // neighbour of a removed node.
    if (e.hasURI("urn:b")) e.remove();
  }
  // The declaration of b survives the removal of the attributes and is still needed by the b:c
  // left inside d. The writer ends the output with a line feed.
  EXPECT_EQ(out(d), "<r xmlns:b=\"urn:b\" y=\"2\"><d><b:c/></d><e/></r>\n");
}

TEST(XMLElement, DeepTreesWalkWithoutRecursion) {
  std::string s;
  // Builds exactly maxDepth levels, the deepest the reader accepts, with a single text at the
  // bottom. allText() has to get all the way down and back, so raising the limit also raises what
  // this test asks of it.
  for (int i = 0; i < SafeXML::maxDepth; ++i) s += "<a>";
  s += "x";
  for (int i = 0; i < SafeXML::maxDepth; ++i) s += "</a>";
  XMLDocument d = doc(s);
  EXPECT_EQ(d.rootElement()->allText(), "x");
}

TEST(XMLElement, AllTextSkipsCommentsAndInstructions) {
  XMLDocument d = doc(
      wdoc + "<w:p><w:r><w:t>Hello </w:t></w:r><!-- hidden --><?pi no?><w:r><w:t><![CDATA[World]]></w:t></w:r></w:p>" +
      wend);
  // CDATA counts as text like any other, so World is included, while the comment and the
  // instruction between the runs add nothing, not even a space.
  EXPECT_EQ(d.rootElement()->descendants(W, "p")[0].allText(), "Hello World");
}

TEST(XMLElement, UnwrapKeepsChildrenInPlace) {
  XMLDocument d = doc(wdoc +
                      "<w:p><w:r><w:t>a</w:t></w:r><w:ins "
                      "w:id=\"1\"><w:r><w:t>b</w:t></w:r><w:r><w:t>c</w:t></w:r></w:ins><w:r><w:t>d</w:t></w:r></w:p>" +
                      wend);
  auto p = d.rootElement()->descendants(W, "p")[0];
  // The children take the place of the removed element, between its neighbours: a, ins(b, c), d
  // becomes a, b, c, d. Appending them to the parent instead would read "adbc".
  p.child(W, "ins")->unwrap();
  EXPECT_EQ(names(p.childElements()), (std::vector<std::string>{"w:r", "w:r", "w:r", "w:r"}));
  EXPECT_EQ(p.allText(), "abcd");
  d.rootElement()->unwrap();  // the root stays
  // The root has no parent element to take its children, and a document needs one root, so
  // unwrapping it changes nothing.
  EXPECT_TRUE(d.rootElement()->isElement(W, "document"));
  EXPECT_NE(out(d).find("<w:p><w:r><w:t>a</w:t></w:r><w:r><w:t>b</w:t></w:r>"), std::string::npos);
}

TEST(XMLElement, UnwrapRedeclaresNamespacesOnlyDeclaredOnTheRemovedElement) {
  XMLDocument d = doc(
      "<r xmlns=\"urn:d\"><wrap xmlns:x=\"urn:x\" xmlns=\"urn:inner\"><x:a x:k=\"v\"><b/></x:a><c/></wrap><z/></r>");
  // wrap is the only place that declares x and the default urn:inner. Once it is gone, x:a would
  // have an unbound prefix, and b and c would fall under the default urn:d of r, so the
  // declarations have to move down to the children that use them.
  d.rootElement()->child("urn:inner", "wrap").value().unwrap();
  auto v = reparsedNames(d);
  // z is in the list to show that the repair stays local: putting urn:inner on r as its default
  // would change z as well.
  EXPECT_EQ(v, (std::vector<std::pair<std::string, std::string>>{
                   {"urn:d", "r"}, {"urn:x", "a"}, {"urn:inner", "b"}, {"urn:inner", "c"}, {"urn:d", "z"}}));
  XMLDocument again = SafeXML::parse(SafeXML::serialise(d), "again.xml");
  // The attribute x:k needs the declaration as much as the element does.
  EXPECT_EQ(again.rootElement()->descendants("urn:x", "a")[0].value(std::string_view("urn:x"), "k"), "v");
}

TEST(XMLElement, MovingAndMakingElementsKeepsNamespaces) {
  XMLDocument d = doc(
      "<r xmlns:a=\"urn:a\"><a:one xmlns:b=\"urn:b\"><b:two/></a:one><plain/><dflt xmlns=\"urn:d\"><x/></dflt></r>");
  auto root = *d.rootElement();
  auto two = root.descendants("urn:b", "two")[0];
  auto dflt = *root.child("urn:d", "dflt");
  // b:two leaves the element that declares b; "plain" (no namespace) goes under a default namespace.
  dflt.addChild(two);
  // Index 1 is still plain, since taking two out of a:one left the root's own children alone.
  // Below a default namespace, plain needs an empty default declaration of its own, or it would be
  // read back as part of urn:d.
  dflt.insertChild(root.childElements()[1], 0);
  auto made = dflt.makeElement("urn:d", "made");
  // urn:d is the default at dflt, so the new element needs no prefix. That makes it dependent on
  // where it was made, which the move to the root puts to the test.
  EXPECT_EQ(*made.name(), "made");
  root.addChild(made);  // its default namespace is not in scope at r
  auto elsewhere = root.makeElement("urn:nowhere", "z");
  dflt.addChild(elsewhere);
  auto v = reparsedNames(d);
  // The order shows the positions too: plain stands first in dflt because of index 0, then the
  // original x, then two and z as they were appended. made follows dflt, having been added to the
  // root last.
  EXPECT_EQ(v, (std::vector<std::pair<std::string, std::string>>{{"", "r"},
                                                                 {"urn:a", "one"},
                                                                 {"urn:d", "dflt"},
                                                                 {"", "plain"},
                                                                 {"urn:d", "x"},
                                                                 {"urn:b", "two"},
                                                                 {"urn:nowhere", "z"},
                                                                 {"urn:d", "made"}}));
  // Where a prefix for the URI is in scope, the new element takes it.
  EXPECT_EQ(*root.makeElement("urn:a", "k").name(), "a:k");
  // The root contains dflt, so this move would close the tree into a ring; it is refused with an
  // exception.
  EXPECT_THROW(dflt.addChild(root), std::invalid_argument);
}

TEST(XMLElement, MovesBetweenDocumentsAndDetachedHandlesStaySafe) {
  XMLDocument a = doc("<r xmlns:p=\"urn:p\"><p:x p:k=\"1\">t</p:x></r>");
  auto moved = a.rootElement()->childElements()[0];
  // urn:loose has no prefix in scope, so the attribute is written as a bare q; that must hold in
  // the second document as well.
  moved.set(std::string_view("urn:loose"), "q", "2");
  {
    XMLDocument b = doc("<s/>");
    b.rootElement()->addChild(moved);
    // Replacing the first document while p:x lives on in the second shows that nothing the moved
    // subtree needs, such as names, text or the declaration of p, may still depend on the document
    // it came from.
    a = doc("<other/>");  // the first document goes away
    EXPECT_EQ(reparsedNames(b), (std::vector<std::pair<std::string, std::string>>{{"", "s"}, {"urn:p", "x"}}));
    EXPECT_NE(out(b).find("p:k=\"1\" q=\"2\""), std::string::npos) << out(b);
    auto child = b.rootElement()->childElements()[0];
    child.remove();
    EXPECT_EQ(child.allText(), "t");  // still readable after removal
  }
}

TEST(XMLElement, EditedTreeSerialisesToWellFormedXMLForLxml) {
  XMLDocument d = doc("<w:document xmlns:w=\"" + W +
                      "\" xmlns:v=\"urn:schemas-microsoft-com:vml\"><w:body><w:p><w:ins xmlns:q=\"urn:q\"><w:r "
                      "q:a=\"1\"><q:t>x</q:t></w:r></w:ins></w:p></w:body></w:document>");
  // q is declared only on the element removed here, while both an attribute and a child of the run
  // use it.
  d.rootElement()->descendants(W, "ins")[0].unwrap();
  TempDir dir;
  writeFile(dir.path / "out.xml", SafeXML::serialise(d));
  std::string result;
  // A second, independent parser reads the file, so a mistake that our writer and reader share
  // cannot hide. The test needs python with lxml installed; without it the script fails at the
  // import and the status is not 0.
  int status = python(
      "import lxml.etree as e\n"
      "t = e.parse('" +
          (dir.path / "out.xml").string() +
          "')\n"
          "r = t.getroot().find('.//{" +
          W +
          "}r')\n"
          "print(r.get('{urn:q}a'), r[0].tag)\n",
      &result);
  EXPECT_EQ(status, 0) << result;
  // lxml writes a name as {URI}local, so both the attribute lookup and the tag prove the binding
  // and not just the prefix.
  EXPECT_EQ(result, "1 {urn:q}t\n");
}

TEST(XMLElement, SetStringValueAndNodeKinds) {
  XMLDocument d = doc("<?top x?><r><a>old<b/></a><!--c--></r>");
  // The document's children include what stands before the root, so index 0 is the instruction:
  // its name is the target and its string value the data after it.
  auto kids = d.children();
  EXPECT_EQ(kids[0].kind(), XMLNodeKind::processingInstruction);
  EXPECT_EQ(kids[0].name(), "top");
  EXPECT_EQ(kids[0].stringValue(), "x");
  auto a = d.rootElement()->childElements()[0];
  auto b = a.childElements()[0];
  // Every child is replaced by one text, which is why b has no parent afterwards. The argument is
  // taken as characters, never as markup, and is escaped only when written.
  a.setStringValue("new & <text>");
  EXPECT_EQ(a.allText(), "new & <text>");
  EXPECT_FALSE(b.parent());
  EXPECT_EQ(d.rootElement()->children()[1].kind(), XMLNodeKind::comment);
  EXPECT_NE(out(d).find("<a>new &amp; &lt;text&gt;</a>"), std::string::npos);
}

TEST(Namespaces, AllowlistHoldsExactlyTheKnownURIs) {
  const auto& list = NS::allowlist();
  // The exact count makes every addition or removal a deliberate one: whoever changes the list has
  // to change this number too.
  EXPECT_EQ(list.size(), 123u);
  EXPECT_TRUE(list.count(std::string(NS::wordprocessingML)));
  EXPECT_TRUE(list.count(std::string(NS::odfOffice)));
  EXPECT_TRUE(list.count("urn:schemas-microsoft-com:office:word"));
  EXPECT_TRUE(list.count("urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"));
  EXPECT_TRUE(list.count("http://www.w3.org/2003/g/data-view#"));
  // Both refused URIs resemble ones found in office files. The first adds a path segment at the
  // end, so matching by beginning would let it through.
  EXPECT_FALSE(list.count("http://schemas.microsoft.com/office/word/2012/wordml/extra"));
  EXPECT_FALSE(list.count("http://schemas.microsoft.com/office/mac/office/2008/main"));
}

TEST(XMLElement, TextThatCannotBeWrittenIsReplacedNotWrittenBroken) {
  XMLDocument d = doc("<r><a/></r>");
  auto root = *d.rootElement();
  auto a = root.childElements()[0];
  // The explicit lengths matter: the second string holds a zero byte, and a std::string made from
  // the literal alone would end after "bad".
  a.set(std::nullopt, "v", std::string("x\x01y\xFFz", 5));
  a.setStringValue(std::string("bad\x00\x1F \xC3", 7));
  // XML allows neither two hyphens in a row inside a comment nor one at its end, so spaces are put
  // in: a--b- is written as a- -b- with a space behind it.
  root.addChild(root.makeComment("a--b-"));
  root.addChild(root.makeText("\xEF\xBF\xBF"));
  XMLDocument again = SafeXML::parse(SafeXML::serialise(d), "again.xml");
  auto a2 = again.rootElement()->childElements()[0];
  EXPECT_EQ(a2.value(std::nullopt, "v"), "x\xEF\xBF\xBDy\xEF\xBF\xBDz");
  // Each character or byte that cannot stand in XML turns into one U+FFFD, so nothing vanishes:
  // zero, 0x1F and the cut-off 0xC3 give three, with the space between them kept.
  EXPECT_EQ(a2.allText(), "bad\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD");
  EXPECT_EQ(again.rootElement()->children()[1].stringValue(), "a- -b- ");
}

TEST(XMLElement, SubtreeBuiltApartIsDeclaredOnceWhenInserted) {
  XMLDocument d = doc("<c:chart xmlns:c=\"urn:c\"><c:numRef><c:a/><c:b v=\"1\"/></c:numRef></c:chart>");
  auto root = *d.rootElement();
  auto ref = root.childElements()[0];
  auto literal = root.makeElement("urn:c", "numLit");
  // childElements() is a copied list, so moving each child out of ref does not disturb the loop.
  // literal is still outside the tree while it is being filled.
  for (auto& child : ref.childElements()) literal.addChild(child);
  root.insertChild(literal, 0);
  ref.remove();
  // c is in scope at the root, so neither numLit nor the children it was given may carry a
  // declaration of their own.
  EXPECT_EQ(out(d), "<c:chart xmlns:c=\"urn:c\"><c:numLit><c:a/><c:b v=\"1\"/></c:numLit></c:chart>\n");
  // Built apart from a document without the prefix in scope: declared once, at the top.
  XMLDocument other = doc("<root/>");
  other.rootElement()->addChild(literal);
  EXPECT_EQ(out(other), "<root><c:numLit xmlns:c=\"urn:c\"><c:a/><c:b v=\"1\"/></c:numLit></root>\n");
}


// URIs that share a beginning, or are as long as each other, stay apart, however
// often the same namespace record is asked.
TEST(XMLElement, NamespacesApartByWholeURI) {
  // urn:a is the beginning of urn:ab and as long as urn:b, so comparing only a prefix or only the
  // length would confuse two of them.
  XMLDocument d = doc("<r xmlns:a=\"urn:a\" xmlns:b=\"urn:ab\" xmlns:c=\"urn:b\"><a:x/><b:x/><c:x/><x/></r>");
  const std::vector<std::string> uris = {"urn:a", "urn:ab", "urn:b", ""};
  const auto children = d.rootElement()->childElements();
  ASSERT_EQ(children.size(), uris.size());
  // The second round puts the same questions again, so an answer remembered from the first one
  // must still be right.
  for (int round = 0; round < 2; ++round)
    for (std::size_t i = 0; i < children.size(); ++i) {
      EXPECT_EQ(children[i].uriView(), uris[i]);
      for (std::size_t j = 0; j < uris.size(); ++j) {
        // The empty entry stands for the last child, which has no namespace. hasURI("") is no test
        // for that, but this child is still checked against the three real URIs, each of which
        // must be refused.
        if (uris[j].empty()) continue;
        EXPECT_EQ(children[i].hasURI(uris[j]), i == j) << i << " " << j;
        EXPECT_EQ(children[i].isElement(uris[j], "x"), i == j) << i << " " << j;
      }
    }
}

}  // namespace xml_element_tests
