/*
 * Checks that names in a mapping are found whatever their case, spacing or Unicode form, and are
 * replaced by placeholders such as (PERSON-1), in plain strings and across the nodes of an XML
 * paragraph. Most tests build a Mapping, make a Replacer from it, and compare the ranges it
 * matches or the text it rewrites. Text is given as UTF-8, while ranges count UTF-16 units of the
 * unfolded text. For XML, the nodes are gathered in document order and handed to replace, which
 * edits them in place, so the same document is read again afterwards. A rewriter with fixed
 * answers tests the replacing apart from the search.
 */
#include "duzadezi/Pseudonymize.h"
#include "Pseudonymize/ParagraphText.h"
#include "duzadezi/XML/SafeXML.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <string>
#include <vector>

using namespace duzadezi;

namespace {

icu::UnicodeString u16(const std::string& s) { return icu::UnicodeString::fromUTF8(s); }
std::string u8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Each pair becomes an entity of its own, numbered within its type: two ORG pairs give (ORG-1) and
// (ORG-2), while spellings listed in one pair share a placeholder. The order of the pairs
// therefore decides the numbers the tests expect.
Mapping mappingOf(const std::vector<std::pair<std::string, std::vector<std::string>>>& values) {
  Mapping m;
  for (const auto& [type, spellings] : values) m.add(type, spellings);
  return m;
}

// The pieces of text the matches cover, as UTF-8.
std::vector<std::string> matched(const Replacer& r, const std::string& text) {
  const icu::UnicodeString t = u16(text);
  std::vector<std::string> out;
  // The ranges index the UTF-16 text, so the piece is cut from t and converted afterwards; cutting
  // the UTF-8 string would go wrong after the first non-ASCII character. The piece keeps the case
  // and spacing of the input.
  for (const TextMatch& m : r.matches(t)) out.push_back(u8(icu::UnicodeString(t, m.range.location, m.range.length)));
  return out;
}

constexpr const char* W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

XMLDocument parse(const std::string& xml) {
  return SafeXML::parse(std::vector<std::uint8_t>(xml.begin(), xml.end()), "test.xml");
}
std::string serialised(const XMLDocument& doc) {
  auto b = SafeXML::serialise(doc);
  return std::string(b.begin(), b.end());
}

// The w:t elements and space elements of the first w:p, in document order.
std::vector<XMLNode> wordRuns(const XMLDocument& doc) {
  std::vector<XMLNode> nodes;
  for (const XMLElement& e : doc.rootElement()->descendants()) {
    // Whether an element is a space depends on its parent too, so a w:tab that defines a tab stop
    // inside w:tabs is not collected as text.
    if (e.isElement(W, "t") || Whitespace::isSpace(e)) nodes.push_back(e);
  }
  return nodes;
}

// Emptied elements stay in the list as empty strings, so a test can see that a node lost its text
// but was not removed.
std::vector<std::string> texts(const std::vector<XMLElement>& elements) {
  std::vector<std::string> out;
  for (const XMLElement& e : elements) out.push_back(e.stringValue());
  return out;
}

}  // namespace

TEST(Fold, CollapsingWhitespace) {
  // Runs at the ends shrink to one space as well; nothing is trimmed.
  EXPECT_EQ(Fold::collapsingWhitespace(u16(" a \t\r\n b  ")), u16(" a b "));
  // No-break spaces are left alone at this step, although Fold::key turns them into a plain space.
  // The literal is split before the b because a hex escape takes in every hex digit that follows,
  // so \xA0b would be read as one escape.
  EXPECT_EQ(Fold::collapsingWhitespace(u16("a\xC2\xA0\xC2\xA0"
                                           "b")),
            u16("a\xC2\xA0\xC2\xA0"
                "b"));
  EXPECT_EQ(Fold::collapsingWhitespace(u16("")), u16(""));
}

TEST(Fold, UnspacedScriptsAtTheirBounds) {
  // The code points sit on both sides of the range edges: 0x3004 is out, 0x3005 and 0x3007 are in,
  // 0x3008 is out again. A range moved by one at a tested edge fails here.
  const std::vector<std::pair<UChar32, bool>> cases = {
      {0x0DFF, false}, {0x0E00, true},  {0x0FFF, true},   {0x1100, true}, {0x1200, false}, {0x3004, false},
      {0x3005, true},  {0x3007, true},  {0x3008, false},  {0x3040, true}, {0x4E00, true},  {0x9FFF, true},
      {0xAC00, true},  {0xD7FF, true},  {0xFF65, false},  {0xFF66, true}, {0xFFDC, true},  {0xFFDD, false},
      {0x20000, true}, {0x3FFFF, true}, {0x40000, false}, {u'A', false},  {0x00E9, false},
  };
  for (const auto& [c, unspaced] : cases) EXPECT_EQ(Fold::isUnspaced(c), unspaced) << std::hex << c;
  // One unspaced character is enough for the whole string to count, even beside Latin letters and
  // a space.
  EXPECT_TRUE(Fold::isUnspaced(u16("Tanaka \xE7\x94\xB0\xE4\xB8\xAD")));
  EXPECT_FALSE(Fold::isUnspaced(u16("Tanaka")));
}

TEST(Fold, Keys) {
  // Folding can change the length: the sharp s becomes two letters, so offsets in a key cannot be
  // used in the source without a translation.
  EXPECT_EQ(Fold::key(u16("Stra\xC3\x9F"
                          "e")),
            u16("strasse"));
  EXPECT_EQ(Fold::key(u16("\xEF\xBC\xA1\xEF\xBC\xA3\xEF\xBC\xAD\xEF\xBC\xA5")), u16("acme"));  // fullwidth
  EXPECT_EQ(Fold::key(u16("\xEF\xAC\x81"
                          "ona")),
            u16("fiona"));  // ligature
  EXPECT_EQ(Fold::key(u16("Jane\xC2\xA0\xC2\xA0 Doe")), u16("jane doe"));
  EXPECT_EQ(Fold::key(u16("M\xC3\xBCller")), u16("m\xC3\xBCller"));
  EXPECT_EQ(Fold::key(u16("Mu\xCC\x88ller")), u16("m\xC3\xBCller"));  // decomposed composes
}

TEST(Fold, MappedFastPathHasNoOrigins) {
  // Folding here changes letters one for one and finds no run to shorten, so a folded offset
  // equals the source offset and no table of origins is needed.
  const Fold::Mapped m(u16("Jane DOE, 12"));
  EXPECT_EQ(m.text, u16("jane doe, 12"));
  EXPECT_FALSE(m.origins.has_value());
}

TEST(Fold, MappedOriginsCoverWholeCharactersAndRuns) {
  // "A" NBSP TAB "\r\n" "ﬁ" "é"(decomposed) "x"
  const icu::UnicodeString source =
      u16("A\xC2\xA0\t\r\n\xEF\xAC\x81"
          "e\xCC\x81x");
  const Fold::Mapped m(source);
  EXPECT_EQ(m.text, u16("a fi\xC3\xA9x"));
  ASSERT_TRUE(m.origins.has_value());
  // One entry per folded unit, holding start and end in the source, not start and length. The
  // space at index 1 comes from units 1 to 4, hence {1, 5}; the f and the i both point at the
  // single ligature {5, 6}; the composed é covers the letter and its accent, {6, 8}.
  const std::vector<Fold::Mapped::Origin> expected = {
      {0, 1}, {1, 5}, {5, 6}, {5, 6}, {6, 8}, {8, 9},
  };
  EXPECT_EQ(*m.origins, expected);
}

TEST(Replacer, FindsCaseAndWhitespaceVariantsCoveringTheWholeRun) {
  const Replacer r(mappingOf({{"PERSON", {"Jane Doe"}}}));
  EXPECT_EQ(matched(r, "Dear JANE  DOE,"), std::vector<std::string>{"JANE  DOE"});
  EXPECT_EQ(matched(r, "jane\t\ndoe"), std::vector<std::string>{"jane\t\ndoe"});
  EXPECT_EQ(matched(r,
                    "Jane\xC2\xA0"
                    "Doe"),
            std::vector<std::string>{"Jane\xC2\xA0"
                                     "Doe"});
  // The match starts after "x " at 2 and covers 4 letters, 4 whitespace units and 3 letters, so
  // its length is 11, although the key "jane doe" has 8 units.
  const auto found = r.matches(u16("x jane\t \r\ndoe"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].range, (TextRange{2, 11}));
  EXPECT_EQ(found[0].placeholder, "(PERSON-1)");
}

TEST(Replacer, WordBoundaries) {
  const Replacer r(mappingOf({{"PERSON", {"Jane"}}}));
  // A letter or digit next to the name blocks the match, also an accented letter as in the last
  // case. An underscore does not, unlike the usual \b of regular expressions, which counts it as
  // part of a word.
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"Janet", 0}, {"Jane2", 0}, {"MaryJane", 0}, {"_Jane_", 1},    {"(Jane)", 1},
      {"Jane", 1},  {"Jane.", 1}, {"to Jane", 1},  {"Jane Jane", 2}, {"J\xC3\xA9Jane", 0},
  };
  for (const auto& [text, count] : cases) EXPECT_EQ(r.matches(u16(text)).size(), count) << text;
}

TEST(Replacer, UnspacedKeysMatchInsideLongerRuns) {
  // 田中 inside 田中太郎です
  const Replacer r(mappingOf({{"PERSON", {"\xE7\x94\xB0\xE4\xB8\xAD"}}}));
  // Scripts written without spaces offer no word boundary, so such a key matches with letters
  // directly before or after it. The second hit follows another character at 7 and so starts at 8.
  const auto found =
      r.matches(u16("\xE7\x94\xB0\xE4\xB8\xAD\xE5\xA4\xAA\xE9\x83\x8E\xE3\x81\xA7\xE3\x81\x99 "
                    "\xE5\xB1\xB1\xE7\x94\xB0\xE4\xB8\xAD"));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].range, (TextRange{0, 2}));
  EXPECT_EQ(found[1].range, (TextRange{8, 2}));
}

TEST(Replacer, LongestSpellingWins) {
  const Replacer r(mappingOf({{"ORG", {"Acme"}}, {"ORG", {"Acme Holdings"}}}));
  // Both spellings fit at offset 0 and the longer one takes the text, so the Acme inside it is not
  // reported again. The last Acme starts at 13 + 5 = 18.
  const auto found = r.matches(u16("Acme Holdings and Acme"));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], (TextMatch{{0, 13}, "(ORG-2)"}));
  EXPECT_EQ(found[1], (TextMatch{{18, 4}, "(ORG-1)"}));
}

TEST(Replacer, CompatibilityFormsInTheTextMatchPlainSpellings) {
  const Replacer r(mappingOf({{"ORG", {"Acme"}}, {"PERSON", {"Fiona"}}}));
  // "x ＡＣＭＥ" : fullwidth letters are one UTF-16 unit each
  auto found = r.matches(u16("x \xEF\xBC\xA1\xEF\xBC\xA3\xEF\xBC\xAD\xEF\xBC\xA5!"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].range, (TextRange{2, 4}));
  // "ﬁona" : the ligature is one character of the text
  found = r.matches(u16("\xEF\xAC\x81ona"));
  ASSERT_EQ(found.size(), 1u);
  // The folded text "fiona" has 5 units but the source has 4. The range must be translated back to
  // the source, or the replacement would run past the end.
  EXPECT_EQ(found[0].range, (TextRange{0, 4}));
  EXPECT_EQ(found[0].placeholder, "(PERSON-1)");
}

TEST(Replacer, DiacriticsStayDistinct) {
  const Replacer r(mappingOf({{"PERSON", {"M\xC3\xBCller"}}}));
  // Folding keeps the umlaut, so a different surname is not replaced by mistake; the decomposed
  // form in the next check composes to the same key and does match.
  EXPECT_TRUE(r.matches(u16("Muller")).empty());
  EXPECT_EQ(r.matches(u16("MU\xCC\x88LLER")).size(), 1u);
}

TEST(Replacer, SpellingsAreLiteralNotPatterns) {
  // These spellings are full of pattern characters. Read as a pattern, the first would match "axb
  // " in the text below, and the \E in the second would end a \Q quotation early.
  const Replacer r(mappingOf({{"ID", {"a.b (x)*"}}, {"ID", {"\\E|[z]"}}}));
  EXPECT_TRUE(r.matches(u16("axb (x)")).empty());
  EXPECT_EQ(matched(r, "see a.b (x)* and \\E|[z]"), (std::vector<std::string>{"a.b (x)*", "\\E|[z]"}));
}

TEST(Replacer, NothingToSearch) {
  // No entities, an entity without spellings, and one with blanks alone. Blanks fold to a single
  // space, which would match gaps between words if it were searched for.
  for (const Mapping& m : {Mapping(), mappingOf({{"ORG", {}}, {"ORG", {"   "}}})}) {
    const Replacer r(m);
    EXPECT_FALSE(r.hasExpression());
    EXPECT_TRUE(r.matches(u16("anything at all")).empty());
    EXPECT_EQ(r.replace(std::string_view("anything")), (Rewritten{"anything", 0}));
  }
}

TEST(Replacer, SharedKeyGoesToTheLongerSpelling) {
  Mapping m;
  // The entities are set directly, so the colliding spellings reach the Replacer as they stand.
  // All three fold to "acme" and have four UTF-16 units, so none is longer and the first entity
  // gets the key. Counted in UTF-8 bytes, the fullwidth one would be longer, with six.
  m.entities = {{"(A-1)", "A", {"acme"}},
                {"(B-1)", "B", {"ACME"}},
                {"(C-1)",
                 "C",
                 {"\xEF\xBC\xA1"
                  "cme"}}};
  const Replacer r(m);
  ASSERT_EQ(r.lookup().size(), 1u);
  EXPECT_EQ(r.lookup().begin()->second, "(A-1)");
}

TEST(Replacer, ReplaceTextFromLastToFirst) {
  const Replacer r(mappingOf({{"PERSON", {"Jane Doe", "J. Doe"}}, {"ORG", {"Acme"}}}));
  EXPECT_EQ(r.replace(std::string_view("J. Doe of Acme met jane   doe.")),
            (Rewritten{"(PERSON-1) of (ORG-1) met (PERSON-1).", 3}));
  // Offsets are UTF-16: a character outside the BMP before the value.
  EXPECT_EQ(r.replace(std::string_view("\xF0\x9F\x98\x80 Acme")), (Rewritten{"\xF0\x9F\x98\x80 (ORG-1)", 1}));
  // No match: the bytes stay exactly as given, even when they are not UTF-8.
  EXPECT_EQ(r.replace(std::string_view("no \xFF value")), (Rewritten{"no \xFF value", 0}));
}

TEST(Replacer, FailureMessage) {
  const Pseudonymizer::Failure f(Pseudonymizer::Failure::Case::mappingTooLarge);
  EXPECT_EQ(f.description(),
            "This project has more values than one search can hold, so nothing was pseudonymised. "
            "Split its values into smaller projects.");
  EXPECT_STREQ(f.what(), f.description().c_str());
  // Failures compare by their case, so two separately built ones are equal.
  EXPECT_EQ(f, Pseudonymizer::Failure(Pseudonymizer::Failure::Case::mappingTooLarge));
}

TEST(MappingText, OccurrencesPseudonymizedAndPreview) {
  const Mapping m = mappingOf({{"PERSON", {"Jane"}}, {"ORG", {"Acme"}}});
  const icu::UnicodeString text = u16("Jane (Acme) and JANE");
  const auto occurrences = m.occurrences(text);
  ASSERT_EQ(occurrences.size(), 3u);
  EXPECT_EQ(occurrences[1], (TextMatch{{6, 4}, "(ORG-1)"}));
  // The brackets around Acme belong to the text and stay, which is why they appear doubled around
  // the placeholder.
  EXPECT_EQ(m.pseudonymized("Jane (Acme) and JANE"), (Rewritten{"(PERSON-1) ((ORG-1)) and (PERSON-1)", 3}));

  const Mapping::Preview p = m.preview(text);
  EXPECT_TRUE(p.searchable);
  EXPECT_EQ(p.text, u16("(PERSON-1) ((ORG-1)) and (PERSON-1)"));
  EXPECT_EQ(p.occurrences, (std::vector<TextRange>{{0, 4}, {6, 4}, {16, 4}}));
  // These ranges index the rewritten text, those above the original. Each earlier replacement
  // shifts the later ones: (PERSON-1) adds 6 units and (ORG-1) adds 3, so the last moves from 16
  // to 25.
  EXPECT_EQ(p.placeholders, (std::vector<TextRange>{{0, 10}, {12, 7}, {25, 10}}));
  EXPECT_EQ(p.counts, (std::map<std::string, std::size_t>{{"(PERSON-1)", 2}, {"(ORG-1)", 1}}));
}

TEST(MappingText, PreviewWithoutValues) {
  const Mapping m = mappingOf({{"PERSON", {"Jane"}}});
  const Mapping::Preview p = m.preview(u16("nobody here"));
  // The flag stays true when nothing is found, so it must not be read as "has matches".
  EXPECT_TRUE(p.searchable);
  EXPECT_EQ(p.text, u16("nobody here"));
  EXPECT_TRUE(p.occurrences.empty());
  EXPECT_TRUE(p.placeholders.empty());
  EXPECT_TRUE(p.counts.empty());
}

TEST(Whitespace, SpaceElementsByNamespaceAndParent) {
  const XMLDocument doc = parse(
      "<root xmlns:w='http://schemas.openxmlformats.org/wordprocessingml/2006/main'"
      " xmlns:x='http://schemas.openxmlformats.org/drawingml/2006/main'"
      " xmlns:t='urn:oasis:names:tc:opendocument:xmlns:text:1.0'>"
      "<w:r><w:tab/><w:br/><w:cr/><w:t>a</w:t></w:r>"
      "<w:pPr><w:tabs><w:tab/></w:tabs></w:pPr>"
      "<x:p><x:br/><x:r><x:br/></x:r></x:p>"
      "<t:p><t:s t:c='3'/><t:tab/><t:line-break/><t:span/></t:p>"
      "<tab/><!--c--></root>");
  std::vector<std::string> spaces;
  for (const XMLElement& e : doc.rootElement()->descendants()) {
    if (Whitespace::isSpace(e)) spaces.push_back(*e.name());
  }
  // The w:tab inside w:tabs, the tab without a namespace and the span are left out. Just one of
  // the two x:br counts, as a DrawingML break belongs directly in the paragraph, not in a run.
  EXPECT_EQ(spaces, (std::vector<std::string>{"w:tab", "w:br", "w:cr", "x:br", "t:s", "t:tab", "t:line-break"}));
  // The children include a comment node, so isSpace must accept nodes that are not elements.
  for (const XMLNode& n : doc.rootElement()->children()) {
    if (n.kind() != XMLNodeKind::element) {
      EXPECT_FALSE(Whitespace::isSpace(n));
    }
  }
}

TEST(Whitespace, ParagraphText) {
  const XMLDocument doc = parse(
      "<w:p xmlns:w='http://schemas.openxmlformats.org/wordprocessingml/2006/main'>"
      "<w:r><w:t>Jane</w:t><w:tab/><w:t>Doe</w:t><w:br w:type='page'/></w:r>"
      "<!-- note --><?pi data?><w:r><w:t xml:space='preserve'> said </w:t></w:r>"
      "<w:tab/></w:p>");
  // The page break gives one space and the preserved text another, hence two before "said". The
  // comment, the processing instruction and the w:tab outside a run add nothing.
  EXPECT_EQ(Whitespace::paragraphText(*doc.rootElement()), "Jane Doe  said ");
}

TEST(ReplaceAcross, ValueRunningAcrossWordRuns) {
  const XMLDocument doc = parse(
      "<w:p xmlns:w='http://schemas.openxmlformats.org/wordprocessingml/2006/main'>"
      "<w:r><w:rPr><w:b/></w:rPr><w:t>Ja</w:t></w:r>"
      "<w:r><w:t>ne Do</w:t></w:r><w:r><w:t>e said</w:t></w:r></w:p>");
  const Replacer r(mappingOf({{"PERSON", {"Jane Doe"}}}));
  EXPECT_EQ(r.replace(wordRuns(doc)), 1u);
  // The placeholder goes into the node where the value starts and so takes that run's bold
  // formatting. The middle node is emptied but kept, and the last keeps what follows the value.
  // The count of 1 is per value, not per node touched.
  EXPECT_EQ(texts(doc.rootElement()->descendants(W, "t")), (std::vector<std::string>{"(PERSON-1)", "", " said"}));
}

TEST(ReplaceAcross, ConsumedSpaceElements) {
  const XMLDocument doc = parse(
      "<w:p xmlns:w='http://schemas.openxmlformats.org/wordprocessingml/2006/main'>"
      "<w:r><w:t>Jane</w:t><w:tab/><w:t>Doe</w:t></w:r>"
      "<w:r><w:t xml:space='preserve'> and Ann</w:t><w:br w:type='page'/><w:t>Lee</w:t>"
      "<w:br w:type='textWrapping'/><w:t>x</w:t><w:br/><w:t>Ann</w:t>"
      "<w:br/><w:t>Lee</w:t></w:r></w:p>");
  const Replacer r(mappingOf({{"PERSON", {"Jane Doe"}}, {"PERSON", {"Ann Lee"}}}));
  EXPECT_EQ(r.replace(wordRuns(doc)), 3u);
  const XMLElement p = *doc.rootElement();
  // The first tab went with its value. The two spaces before x come from the page break, kept
  // although it stood inside Ann Lee, and from the text-wrapping break after it.
  EXPECT_EQ(Whitespace::paragraphText(p), "(PERSON-1) and (PERSON-2)  x (PERSON-2)");
  EXPECT_TRUE(p.descendants(W, "tab").empty());
  // The page break stays; the text-wrapping break outside any value stays; the plain break inside one goes.
  const auto breaks = p.descendants(W, "br");
  // Four breaks went in. The untyped one that is left stands between x and Ann, outside both
  // values.
  ASSERT_EQ(breaks.size(), 3u);
  EXPECT_EQ(breaks[0].value(W, "type"), std::optional<std::string>("page"));
  EXPECT_EQ(breaks[1].value(W, "type"), std::optional<std::string>("textWrapping"));
  EXPECT_EQ(breaks[2].value(W, "type"), std::nullopt);
}

TEST(ReplaceAcross, NoMatchLeavesTheTreeUntouched) {
  const std::string xml =
      "<w:p xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:r><w:t xml:space=\"preserve\">Ja </w:t><w:tab/><w:t>ne &amp; D&#233;</w:t>"
      "<w:br/></w:r></w:p>";
  const XMLDocument doc = parse(xml);
  // The reference is the parsed tree written out, not the input string, because a serialiser may
  // write a character reference such as &#233; differently.
  const std::string before = serialised(doc);
  const Replacer r(mappingOf({{"PERSON", {"Jane"}}}));
  EXPECT_EQ(r.replace(wordRuns(doc)), 0u);
  EXPECT_EQ(serialised(doc), before);
}

TEST(ReplaceAcross, OpenDocumentTextNodesAndSpaces) {
  const XMLDocument doc = parse(
      "<text:p xmlns:text='urn:oasis:names:tc:opendocument:xmlns:text:1.0'>"
      "Dear <text:span>Ja</text:span>ne<text:s text:c='2'/>Doe and Jane</text:p>");
  // OpenDocument puts text straight into paragraphs and spans, so text nodes are collected here
  // instead of elements like w:t. The order matters: replace joins the nodes as they are listed.
  std::vector<XMLNode> nodes;
  // document order: text nodes and space elements
  std::function<void(const XMLNode&)> walk = [&](const XMLNode& n) {
    for (const XMLNode& c : n.children()) {
      if (c.kind() == XMLNodeKind::text || Whitespace::isSpace(c))
        nodes.push_back(c);
      else if (c.kind() == XMLNodeKind::element)
        walk(c);
    }
  };
  walk(*doc.rootElement());
  const Replacer r(mappingOf({{"PERSON", {"Jane Doe", "Jane"}}}));
  EXPECT_EQ(r.replace(nodes), 2u);
  EXPECT_EQ(doc.rootElement()->stringValue(), "Dear (PERSON-1) and (PERSON-1)");
  EXPECT_EQ(doc.rootElement()->descendants("urn:oasis:names:tc:opendocument:xmlns:text:1.0", "s").size(), 0u);
  // The value starts inside the span, so its placeholder stays there with the span's style, and
  // the "ne" outside it is removed.
  EXPECT_EQ(doc.rootElement()->descendants("urn:oasis:names:tc:opendocument:xmlns:text:1.0", "span")[0].stringValue(),
            "(PERSON-1)");
}

TEST(ReplaceAcross, SpellingStartingWithALineBreakKeepsItsPlaceholder) {
  // The value begins at the break element; the placeholder must not vanish with it.
  const XMLDocument doc = parse(
      "<w:p xmlns:w='http://schemas.openxmlformats.org/wordprocessingml/2006/main'>"
      "<w:r><w:t>a.</w:t><w:br/><w:t>Jane</w:t></w:r></w:p>");
  Mapping m;
  m.add("PERSON", {"\nJane"});
  const Replacer r(m);
  EXPECT_EQ(r.replace(wordRuns(doc)), 1u);
  // The break counts as the first character of the match but cannot hold text, so the placeholder
  // has to go into a neighbouring w:t. This check leaves open which one.
  EXPECT_EQ(Whitespace::paragraphText(*doc.rootElement()), "a.(PERSON-1)");
  EXPECT_TRUE(doc.rootElement()->descendants(W, "br").empty());
}

TEST(Replacer, ShorterKeyWhenTheLongerFailsItsBoundary) {
  const Replacer r(mappingOf({{"ORG", {"Acme Ltd"}},
                              {"ORG", {"Acme"}},
                              {"PERSON", {"\xE7\x94\xB0\xE4\xB8\xAD"}},
                              {"PERSON", {"Jo"}},
                              {"ID", {"\xE7\x94\xB0"}}}));
  // "Acme Ltd" fails in "Acme Ltda" because a letter follows, so the search falls back to "Acme"
  // at the same place. "Jon" yields nothing, while the single character before x matches because
  // its script needs no boundary.
  EXPECT_EQ(matched(r, "Acme Ltda, Acme Ltd. Jo Jon \xE7\x94\xB0\xE4\xB8\xAD\xE7\x94\xB0x"),
            (std::vector<std::string>{"Acme", "Acme Ltd", "Jo", "\xE7\x94\xB0\xE4\xB8\xAD", "\xE7\x94\xB0"}));
  const auto found = r.matches(u16("Acme Ltda"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].placeholder, "(ORG-2)");
}

namespace {
// A rewriter that answers fixed matches, as any other conformer could.
class FixedRewriter final : public TextRewriter {
public:
  explicit FixedRewriter(std::vector<TextMatch> answer) : answer_(std::move(answer)) {}
  // The text is ignored. Both forms of replace are inherited and work from whatever ranges this
  // returns, so they can be tested with ranges a real search would not give.
  std::vector<TextMatch> matches(const icu::UnicodeString&) const override { return answer_; }

private:
  std::vector<TextMatch> answer_;
};
}  // namespace

TEST(TextRewriter, AnyConformerRewritesTextAndNodes) {
  const FixedRewriter restore({{{0, 10}, "Jane Doe"}});
  EXPECT_EQ(restore.replace(std::string_view("(PERSON-1) said")), (Rewritten{"Jane Doe said", 1}));
  const XMLDocument doc = parse(
      "<w:p xmlns:w='http://schemas.openxmlformats.org/wordprocessingml/2006/main'>"
      "<w:r><w:t>(PERSON</w:t></w:r><w:r><w:t>-1) said</w:t></w:r></w:p>");
  // The ten units cover the 7 of the first node and 3 of the second, which is left with " said".
  EXPECT_EQ(restore.replace(wordRuns(doc)), 1u);
  EXPECT_EQ(texts(doc.rootElement()->descendants(W, "t")), (std::vector<std::string>{"Jane Doe", " said"}));
}

TEST(TextRewriter, OverlappingOrOutOfRangeMatchesAreSkipped) {
  const FixedRewriter faulty({{{0, 4}, "X"}, {{2, 4}, "Y"}, {{5, 99}, "Z"}});
  // Working from the end, Z is dropped because 5 + 99 passes the length of 8, Y replaces units 2
  // to 5, and X is dropped because it overlaps Y. Working from the front would let X win and give
  // "Xefgh".
  EXPECT_EQ(faulty.replace(std::string_view("abcdefgh")).text, "abYgh");
  const XMLDocument doc = parse(
      "<w:p xmlns:w='http://schemas.openxmlformats.org/wordprocessingml/2006/main'>"
      "<w:r><w:t>abc</w:t></w:r><w:r><w:t>defgh</w:t></w:r></w:p>");
  faulty.replace(wordRuns(doc));
  EXPECT_EQ(texts(doc.rootElement()->descendants(W, "t")), (std::vector<std::string>{"abY", "gh"}));
}

TEST(Replacer, OneReplacerSearchesFromSeveralThreads) {
  const Replacer r(mappingOf({{"PERSON", {"Jane Doe", "Ren\xC3\xA9"}}, {"ORG", {"Acme"}}}));
  // The text mixes a whitespace run, a decomposed accent and fullwidth letters, so each search has
  // to fold and translate offsets, not just compare plain letters.
  const std::string text = "Jane\t Doe met RENE\xCC\x81 at \xEF\xBC\xA1\xEF\xBC\xA3\xEF\xBC\xAD\xEF\xBC\xA5.";
  const Rewritten expected = r.replace(std::string_view(text));
  ASSERT_EQ(expected, (Rewritten{"(PERSON-1) met (PERSON-1) at (ORG-1).", 3}));
  std::vector<std::thread> threads;
  // Each thread writes to its own slot, so the counters need no lock; they are read after every
  // thread has been joined.
  std::vector<int> wrong(4, 0);
  for (std::size_t t = 0; t < wrong.size(); ++t) {
    // The index is captured by value because the loop changes it while the threads run. The
    // replacer is shared by reference, so state changed during a search would show up as wrong
    // results.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        if (r.replace(std::string_view(text)) != expected) ++wrong[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}
