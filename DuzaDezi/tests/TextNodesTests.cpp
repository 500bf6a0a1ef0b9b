/*
 * Checks that a paragraph's text can be collected as separate nodes and rewritten in place, even
 * where one value runs across several of them. The small tests parse inline OpenDocument and
 * DrawingML, collect nodes through Pseudonymizer and hand them to a Replacer built from a Mapping.
 * The corpus test draws its mapping from words in real files and compares rewriting by node with
 * rewriting the joined string. Replacing changes the parsed document through the nodes, so text
 * wanted from before has to be copied out first.
 */
#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/Pseudonymize.h"
#include "Pseudonymize/MappingScan.h"
#include "Pseudonymize/ParagraphText.h"
#include "Pseudonymize/TextNodes.h"
#include "duzadezi/XML/SafeXML.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace text_nodes_tests {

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

// Spliced into a start tag after the element name and a space; the caller writes the closing
// bracket. Without these declarations the prefixes in the fragments would be unbound.
const std::string odf =
    "xmlns:text='urn:oasis:names:tc:opendocument:xmlns:text:1.0'"
    " xmlns:office='urn:oasis:names:tc:opendocument:xmlns:office:1.0'"
    " xmlns:draw='urn:oasis:names:tc:opendocument:xmlns:drawing:1.0'";

}  // namespace

TEST(TextNodes, OpenDocumentParagraph) {
  // One paragraph mixes what belongs to its text (spans, space, tab and line break elements) with
  // what does not: a comment, an annotation and a frame whose text box has paragraphs of its own.
  const XMLDocument doc = parse("<text:p " + odf +
                                ">Dear <text:span>Ja<text:s/>ne</text:span><!--c-->"
                                "<office:annotation><text:p>Note by Jane</text:p></office:annotation>"
                                "<draw:frame><draw:text-box><text:p>Inner</text:p><text:h>Head</text:h>"
                                "</draw:text-box></draw:frame><text:tab/>Doe<text:line-break/>.</text:p>");
  // The span leaves no entry itself, just its contents, while the space, tab and break stay as
  // elements so that a match can run over them.
  EXPECT_EQ(describe(Pseudonymizer::textNodes(*doc.rootElement())),
            (std::vector<std::string>{"Dear ", "Ja", "<text:s>", "ne", "<text:tab>", "Doe", "<text:line-break>", "."}));
}

TEST(TextNodes, StartingElementRules) {
  const XMLDocument doc = parse("<office:text " + odf +
                                "><office:annotation><text:p>x</text:p></office:annotation>"
                                "<text:h>Head <text:p>nested</text:p></text:h></office:text>");
  const auto children = doc.rootElement()->childElements();
  // An annotation yields nothing even when it is the starting element, not just when it is met
  // inside a paragraph.
  EXPECT_TRUE(Pseudonymizer::textNodes(children[0]).empty());
  EXPECT_EQ(describe(Pseudonymizer::textNodes(children[1])), std::vector<std::string>{"Head "});
}

TEST(TextNodes, ValueAcrossSpansIsReplacedOnce) {
  const XMLDocument doc = parse("<text:p " + odf +
                                ">By <text:span>Jane</text:span><text:s text:c='3'/>"
                                "<text:a>Doe</text:a><office:annotation><text:p>Jane Doe</text:p></office:annotation>"
                                "</text:p>");
  Mapping m;
  m.add("PERSON", {"Jane Doe"});
  const Replacer r(m);
  // One replacement is counted for the value, not one for each node it touches.
  EXPECT_EQ(r.replace(Pseudonymizer::textNodes(*doc.rootElement())), 1u);
  EXPECT_EQ(doc.rootElement()->allText(), "By (PERSON-1)Jane Doe");  // the annotation is not this paragraph's text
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
  // The break served as the space between the two names. The field's -1 and the uncollected "no"
  // come through unchanged.
  EXPECT_EQ(doc.rootElement()->allText(), "(PERSON-1)-1no");
}

namespace {

constexpr const char* WNS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* TEXTNS = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";

// A Word paragraph's w:t and space elements, leaving nested paragraphs to themselves.
std::vector<XMLNode> wordNodes(const XMLElement& p) {
  std::vector<XMLNode> out;
  // Looking at descendants reaches text inside runs and links, but also the text of paragraphs
  // nested in this one, which the owner test below sorts out.
  for (const XMLElement& e : p.descendants()) {
    if (!e.isElement(WNS, "t") && !Whitespace::isSpace(e)) continue;
    auto owner = e.ancestor([](const XMLElement& a) { return a.isElement(WNS, "p"); });
    // A node counts for p when the w:p found above it is p itself, so that no text is credited to
    // both an outer and an inner paragraph.
    if (owner && *owner == p) out.push_back(e);
  }
  return out;
}

std::string joined(const std::vector<XMLNode>& nodes) {
  std::string out;
  // A space element adds one space whatever width it stands for, which gives plain text that the
  // string form of replace can work on.
  for (const XMLNode& n : nodes) out += Whitespace::isSpace(n) ? std::string(" ") : n.stringValue();
  return out;
}

// Words of three letters or more, and pairs of neighbouring ones, from the paragraphs.
Mapping mappingFrom(const std::vector<std::string>& paragraphs) {
  Mapping m;
  std::size_t taken = 0;
  for (const std::string& text : paragraphs) {
    std::vector<std::string> words;
    std::string word;
    // The added space ends the last word, which would otherwise be lost when the text stops on a
    // letter.
    for (char c : text + " ") {
      // The cast matters because isalpha is undefined for negative char values, which bytes of
      // UTF-8 text can be.
      if (std::isalpha(static_cast<unsigned char>(c))) {
        word += c;
      } else {
        if (word.size() >= 3) words.push_back(word);
        word.clear();
      }
    }
    // At most three entries come from a paragraph, and taken runs on across paragraphs. With "Dear
    // Jane Doe" first, taken 0 adds "Dear Jane", 1 adds "Jane" and 2 adds "Doe"; overlapping
    // values like these test the matching harder.
    for (std::size_t i = 0; i < words.size() && i < 3; ++i, ++taken) {
      if (taken % 3 == 0 && i + 1 < words.size())
        m.add("X", {words[i] + " " + words[i + 1]});
      else
        m.add("X", {words[i]});
    }
  }
  return m;
}

}  // namespace

// On the real files of the corpus, a paragraph rewritten node by node reads
// exactly as its joined text rewritten at once, and no value is left.
TEST(TextNodesCorpus, ParagraphsRewrittenAcrossNodesMatchTheirJoinedText) {
  const std::filesystem::path corpus = std::filesystem::path(CALVERIN_CORPORA_DIR) / "office-mat2";
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  int paragraphs = 0;
  for (const char* name : {"dirty.docx", "dirty_with_nsid.docx", "comment.docx", "revision.docx", "dirty.odt",
                           "weird_producer.odt", "revision.odt", "embedded.odt"}) {
    SCOPED_TRACE(name);
    std::ifstream in(corpus / name, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A corpus file that is absent also reads as empty, so it is passed over rather than failed.
    if (bytes.empty()) continue;
    const OfficePackage package = OfficePackage::read(bytes, ZipArchive::Limits());
    const bool word = std::string(name).ends_with(".docx");
    const std::string part = word ? "word/document.xml" : "content.xml";
    ASSERT_TRUE(package.contains(part));
    std::optional<XMLDocument> parsed;
    try {
      parsed = SafeXML::parse(*package.find(part), part);
    } catch (const SafeXML::Failure& e) {
      std::cout << name << ": refused: " << e.what() << "\n";  // the reader's business
      continue;
    }
    const XMLDocument& doc = *parsed;

    std::vector<XMLElement> ps;
    for (const XMLElement& e : doc.rootElement()->descendants()) {
      if (word ? e.isElement(WNS, "p") : (e.isElement(TEXTNS, "p") || e.isElement(TEXTNS, "h"))) ps.push_back(e);
    }
    auto nodesOf = [word](const XMLElement& p) { return word ? wordNodes(p) : Pseudonymizer::textNodes(p); };
    std::vector<std::string> texts;
    // Taken before any rewriting: texts[i] is the original text of ps[i], used for the mapping and
    // later for the expected result.
    for (const XMLElement& p : ps) texts.push_back(joined(nodesOf(p)));
    const Mapping mapping = mappingFrom(texts);
    if (mapping.entities.empty()) continue;
    const Replacer replacer(mapping);
    const MappingScan scan(mapping);

    for (std::size_t i = 0; i < ps.size(); ++i) {
      const Rewritten expected = replacer.replace(std::string_view(texts[i]));
      // This edits the document, which is why the nodes are collected afresh for the checks below.
      const std::size_t count = replacer.replace(nodesOf(ps[i]));
      EXPECT_EQ(count, expected.count) << texts[i];
      bool keptBreak = false;
      for (const XMLElement& br : ps[i].descendants(WNS, "br")) {
        // A break with no type, or with textWrapping, is an ordinary line break. Other types, such
        // as a page break, can outlive a replacement, so the joined text need not equal the
        // expected string and the exact comparison is skipped.
        auto type = br.value(WNS, "type");
        keptBreak = keptBreak || (type && *type != "textWrapping");
      }
      if (!keptBreak) {
        EXPECT_EQ(joined(nodesOf(ps[i])), expected.text) << texts[i];
      }
      // This holds for paragraphs with a kept break too.
      EXPECT_FALSE(scan.found(joined(nodesOf(ps[i])))) << joined(nodesOf(ps[i]));
      if (count > 0) ++paragraphs;
    }
  }
  // Keeps the test from passing on files where hardly anything was replaced: at least six
  // paragraphs must have changed.
  EXPECT_GT(paragraphs, 5);
}

}  // namespace text_nodes_tests
