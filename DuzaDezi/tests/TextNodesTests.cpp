#include "duzadezi/Pseudonymize/Mapping.h"
#include "duzadezi/Pseudonymize/ParagraphText.h"
#include "duzadezi/Pseudonymize/TextNodes.h"
#include "duzadezi/XML/SafeXML.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace duzadezi;

namespace {

XMLDocument parse(const std::string& xml) {
    return SafeXML::parse(std::vector<std::uint8_t>(xml.begin(), xml.end()), "content.xml");
}

// Text of each node, "<name>" for elements.
std::vector<std::string> describe(const std::vector<XMLNode>& nodes) {
    std::vector<std::string> out;
    for (const XMLNode& n : nodes) out.push_back(n.kind() == XMLNodeKind::text ? n.stringValue() : "<" + *n.name() + ">");
    return out;
}

const std::string odf = "xmlns:text='urn:oasis:names:tc:opendocument:xmlns:text:1.0'"
                        " xmlns:office='urn:oasis:names:tc:opendocument:xmlns:office:1.0'"
                        " xmlns:draw='urn:oasis:names:tc:opendocument:xmlns:drawing:1.0'";

} // namespace

TEST(TextNodes, OpenDocumentParagraph) {
    const XMLDocument doc = parse("<text:p " + odf + ">Dear <text:span>Ja<text:s/>ne</text:span><!--c-->"
                                  "<office:annotation><text:p>Note by Jane</text:p></office:annotation>"
                                  "<draw:frame><draw:text-box><text:p>Inner</text:p><text:h>Head</text:h>"
                                  "</draw:text-box></draw:frame><text:tab/>Doe<text:line-break/>.</text:p>");
    EXPECT_EQ(describe(Pseudonymizer::textNodes(*doc.rootElement())),
              (std::vector<std::string>{"Dear ", "Ja", "<text:s>", "ne", "<text:tab>", "Doe", "<text:line-break>", "."}));
}

TEST(TextNodes, StartingElementRules) {
    const XMLDocument doc = parse("<office:text " + odf + "><office:annotation><text:p>x</text:p></office:annotation>"
                                  "<text:h>Head <text:p>nested</text:p></text:h></office:text>");
    const auto children = doc.rootElement()->childElements();
    EXPECT_TRUE(Pseudonymizer::textNodes(children[0]).empty());
    EXPECT_EQ(describe(Pseudonymizer::textNodes(children[1])), std::vector<std::string>{"Head "});
}

TEST(TextNodes, ValueAcrossSpansIsReplacedOnce) {
    const XMLDocument doc = parse("<text:p " + odf + ">By <text:span>Jane</text:span><text:s text:c='3'/>"
                                  "<text:a>Doe</text:a><office:annotation><text:p>Jane Doe</text:p></office:annotation>"
                                  "</text:p>");
    Mapping m;
    m.add("PERSON", {"Jane Doe"});
    const Replacer r(m);
    EXPECT_EQ(r.replace(Pseudonymizer::textNodes(*doc.rootElement())), 1u);
    EXPECT_EQ(doc.rootElement()->allText(), "By (PERSON-1)Jane Doe"); // the annotation is not this paragraph's text
}

TEST(TextNodes, DrawingText) {
    const XMLDocument doc = parse(
        "<p:sp xmlns:p='urn:x' xmlns:a='http://schemas.openxmlformats.org/drawingml/2006/main'><p:txBody>"
        "<a:p><a:r><a:t>Jane</a:t></a:r><a:br/><a:r><a:br/><a:t>Doe</a:t></a:r></a:p>"
        "<a:p><a:fld><a:t>-1</a:t></a:fld></a:p><p:t>no</p:t></p:txBody></p:sp>");
    const auto nodes = Pseudonymizer::drawingText(*doc.rootElement());
    std::vector<std::string> names;
    for (const XMLNode& n : nodes) names.push_back(*n.name() + "=" + n.stringValue());
    EXPECT_EQ(names, (std::vector<std::string>{"a:t=Jane", "a:br=", "a:t=Doe", "a:t=-1"}));

    Mapping m;
    m.add("PERSON", {"Jane Doe"});
    EXPECT_EQ(Replacer(m).replace(nodes), 1u);
    EXPECT_EQ(doc.rootElement()->allText(), "(PERSON-1)-1no");
}
