/*
 * Pins down how Word's static functions judge what a reader can see in a document, and how they
 * edit settings and runs. Each test parses a small WordprocessingML string, hands its elements to
 * those functions and compares the answer with a literal. Hiding is tested in layers: toggle reads
 * one property, hiddenStyles follows style inheritance, and isHidden combines a set of hidden
 * style names with a run's own properties. Invisibility by size or colour is judged separately, by
 * isInvisible.
 */
#include "OoxmlTestSupport.h"

#include "duzadezi/Formats/Word/Word.h"

#include <gtest/gtest.h>

using namespace duzadezi;
using namespace ooxmltest;

namespace {

// The first run of a body.
XMLElement firstRun(const XMLDocument& doc) { return doc.rootElement()->descendants(ooxml::wordNS, "r").front(); }

// The namespace declarations go on the root so that the w: prefix in the inner markup resolves.
XMLDocument styles(const std::string& inner) {
  return parseXML(std::string("<w:styles ") + wordNamespaces + ">" + inner + "</w:styles>");
}

// The id is pasted in unescaped, so it must not contain quotes or markup characters.
std::string style(const std::string& id, const std::string& inner) {
  return "<w:style w:styleId=\"" + id + "\">" + inner + "</w:style>";
}

}  // namespace

TEST(WordVisibility, Toggles) {
  struct Case {
    const char* markup;
    // No value means the element is absent, which differs from false, an explicit switching off; a
    // run's own setting can only override its style if the two stay apart.
    std::optional<bool> expected;
  };
  // An element without w:val counts as on. "False", "OFF" and "0" turn it off whatever their case,
  // while "no" does not. The last row's val lacks the w: prefix, so it is ignored and the toggle
  // stays on.
  const Case cases[] = {
      {"<w:vanish/>", true},
      {"<w:vanish w:val=\"False\"/>", false},
      {"<w:vanish w:val=\"OFF\"/>", false},
      {"<w:vanish w:val=\"0\"/>", false},
      {"<w:vanish w:val=\"no\"/>", true},
      {"<w:vanish w:val=\"1\"/>", true},
      {"<w:b/>", std::nullopt},
      {"<w:vanish val=\"0\"/>", true},
  };
  for (const auto& c : cases) {
    auto doc = wordBody(std::string("<w:rPr>") + c.markup + "</w:rPr>");
    auto rPr = doc.rootElement()->descendants(ooxml::wordNS, "rPr").front();
    EXPECT_EQ(Word::toggle(rPr, "vanish"), c.expected) << c.markup;
  }
}

TEST(WordVisibility, HiddenStylesFollowTheirChain) {
  // B inherits hiding from A; C switches it off again and D inherits that. X and Y are based on
  // each other, so following the chain must end without hiding either. N is written by hand
  // because its styleId lacks the prefix: it gives no name, and M, based on it, stays visible.
  auto doc =
      styles(style("A", "<w:rPr><w:vanish/></w:rPr>") + style("B", "<w:basedOn w:val=\"A\"/>") +
             style("C", "<w:basedOn w:val=\"B\"/><w:rPr><w:vanish w:val=\"0\"/></w:rPr>") +
             style("D", "<w:basedOn w:val=\"C\"/>") + style("X", "<w:basedOn w:val=\"Y\"/>") +
             style("Y", "<w:basedOn w:val=\"X\"/>") + "<w:style styleId=\"N\"><w:rPr><w:vanish/></w:rPr></w:style>" +
             style("M", "<w:basedOn w:val=\"N\"/>"));
  EXPECT_EQ(Word::hiddenStyles(doc), (Word::NameSet{"A", "B"}));
  EXPECT_TRUE(Word::hiddenStyles(std::nullopt).empty());
}

TEST(WordVisibility, HiddenRuns) {
  const Word::NameSet hidden{"Hid"};
  struct Case {
    const char* body;
    bool hidden;
  };
  // A run's own w:vanish of 0 beats a hidden paragraph style, but w:specVanish still hides the run
  // beside it. A run style outside the set does not undo the paragraph style's hiding, and a run
  // with no paragraph around it must work too.
  const Case cases[] = {
      {"<w:p><w:r><w:rPr><w:vanish/></w:rPr><w:t>x</w:t></w:r></w:p>", true},
      {"<w:p><w:pPr><w:pStyle w:val=\"Hid\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>", true},
      {"<w:p><w:pPr><w:pStyle w:val=\"Hid\"/></w:pPr><w:r><w:rPr><w:vanish "
       "w:val=\"0\"/></w:rPr><w:t>x</w:t></w:r></w:p>",
       false},
      {"<w:p><w:r><w:rPr><w:vanish w:val=\"0\"/><w:specVanish/></w:rPr><w:t>x</w:t></w:r></w:p>", true},
      {"<w:p><w:r><w:rPr><w:rStyle w:val=\"Hid\"/></w:rPr><w:t>x</w:t></w:r></w:p>", true},
      {"<w:p><w:pPr><w:pStyle w:val=\"Hid\"/></w:pPr><w:r><w:rPr><w:rStyle "
       "w:val=\"Other\"/></w:rPr><w:t>x</w:t></w:r></w:p>",
       true},
      {"<w:p><w:r><w:t>x</w:t></w:r></w:p>", false},
      {"<w:r><w:t>x</w:t></w:r>", false},
  };
  for (const auto& c : cases) {
    auto doc = wordBody(c.body);
    // Every body needs at least one w:r, because firstRun takes front() without checking for an
    // empty list.
    EXPECT_EQ(Word::isHidden(firstRun(doc), hidden), c.hidden) << c.body;
  }
}

TEST(WordVisibility, InvisibleRuns) {
  struct Case {
    // Owned strings, since rows built by run() would leave a plain pointer dangling.
    std::string body;
    std::optional<std::string> page;
    bool invisible;
  };
  auto run = [](const std::string& rPr) { return "<w:p><w:r><w:rPr>" + rPr + "</w:rPr><w:t>x</w:t></w:r></w:p>"; };
  // Size 4 is invisible and 5 is not; "4.5" is not accepted as a small size. Without a page colour
  // the text is compared with white, so FFFFFF vanishes there but shows on 000000. "auto" matches
  // nothing, not even a page of "auto". Highlight, run shading, paragraph shading and cell shading
  // can each be the matching background.
  const std::vector<Case> cases = {
      {run("<w:sz w:val=\"4\"/><w:color w:val=\"FF0000\"/>"), std::nullopt, true},
      {run("<w:sz w:val=\"5\"/>"), std::nullopt, false},
      {run("<w:sz w:val=\"-2\"/>"), std::nullopt, true},
      {run("<w:sz w:val=\"4.5\"/>"), std::nullopt, false},
      {run("<w:color w:val=\"FFFFFF\"/>"), std::nullopt, true},
      {run("<w:color w:val=\"FFFFFF\"/>"), "000000", false},
      {run("<w:color w:val=\"ffffff\"/>"), "FFFFFF", true},
      {run("<w:color w:val=\"#FFFFFF\"/>"), std::nullopt, false},
      {run("<w:color w:val=\"auto\"/>"), "auto", false},
      {run("<w:color w:val=\"000000\"/><w:highlight w:val=\"black\"/>"), std::nullopt, true},
      {run("<w:color w:val=\"000000\"/><w:highlight w:val=\"green\"/>"), "000000", true},
      {run("<w:color w:val=\"000000\"/><w:highlight w:val=\"green\"/>"), std::nullopt, false},
      {run("<w:color w:val=\"123456\"/><w:shd w:fill=\"123456\"/>"), std::nullopt, true},
      {"<w:p><w:pPr><w:shd w:fill=\"00FF00\"/></w:pPr><w:r><w:rPr><w:color w:val=\"00ff00\"/></w:rPr><w:t>x</w:t>"
       "</w:r></w:p>",
       std::nullopt, true},
      {"<w:tbl><w:tr><w:tc><w:tcPr><w:shd w:fill=\"0000FF\"/></w:tcPr>" + run("<w:color w:val=\"0000FF\"/>") +
           "</w:tc></w:tr></w:tbl>",
       std::nullopt, true},
      {"<w:p><w:r><w:t>x</w:t></w:r></w:p>", std::nullopt, false},
      {run("<w:color w:val=\"\xEF\xBC\xA6\xEF\xBC\xA6\xEF\xBC\xA6\xEF\xBC\xA6\xEF\xBC\xA6\xEF\xBC\xA6\"/>"),
       "\xEF\xBD\x86\xEF\xBD\x86\xEF\xBD\x86\xEF\xBD\x86\xEF\xBD\x86\xEF\xBD\x86", true},
  };
  for (const auto& c : cases) {
    auto doc = wordBody(c.body);
    EXPECT_EQ(Word::isInvisible(firstRun(doc), c.page), c.invisible) << c.body << " page " << c.page.value_or("-");
  }
}

TEST(WordVisibility, RunTextAndContent) {
  auto doc = wordBody(
      "<w:p><w:r><w:t>a</w:t><w:tab/><w:t/><w:t>b</w:t></w:r></w:p>"
      "<w:p><w:r><w:t xml:space=\"preserve\">  </w:t></w:r></w:p>"
      "<w:p><w:r><w:drawing/></w:r></w:p>");
  // Only w:t text is joined: the tab and the empty w:t add nothing.
  EXPECT_EQ(Word::runText(firstRun(doc)), "ab");
  auto paragraphs = doc.rootElement()->descendants(ooxml::wordNS, "p");
  EXPECT_TRUE(Word::hasContent(paragraphs[0]));
  // Whitespace alone is not content, even when preserved; the drawing in the next paragraph is,
  // though it has no text.
  EXPECT_FALSE(Word::hasContent(paragraphs[1]));
  EXPECT_TRUE(Word::hasContent(paragraphs[2]));
}

TEST(WordVisibility, BoundControls) {
  // The first control has only an id and a type, so it is left out. The outer second one and the
  // control inside its content are both collected.
  auto doc = wordBody(
      "<w:sdt><w:sdtPr><w:id w:val=\"1\"/><w:text/></w:sdtPr><w:sdtContent/></w:sdt>"
      "<w:sdt><w:sdtPr><w:alias w:val=\"Client\"/><w:tag w:val=\"client-id\"/><w:placeholder><w:docPart "
      "w:val=\"DefaultPlaceholder\"/></w:placeholder><w:dataBinding w:xpath=\"/a[1]\" w:storeItemID=\"{X}\"/>"
      "</w:sdtPr><w:sdtContent><w:sdt><w:sdtPr><w:showingPlcHdr/></w:sdtPr></w:sdt></w:sdtContent></w:sdt>");
  auto controls = Word::boundControls(*doc.rootElement());
  // Asserted rather than expected, so that a wrong count stops the test before controls is
  // indexed.
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(Word::controlEvidence(controls[0]),
            (std::vector<std::string>{"Client", "client-id", "DefaultPlaceholder", "/a[1]", "{X}"}));
  EXPECT_TRUE(Word::controlEvidence(controls[1]).empty());  // nested, after its parent
}

TEST(WordVisibility, PrivacyFlagsAndEmptyRuns) {
  auto settings = parseXML(std::string("<w:settings ") + wordNamespaces +
                           "><w:zoom w:percent=\"100\"/><w:proofState/></w:settings>");
  Word::setPrivacyFlags(*settings.rootElement());
  auto names = [](const XMLDocument& d) {
    std::string s;
    for (const auto& e : d.rootElement()->childElements()) s += *e.localName() + " ";
    return s;
  };
  // Both flags are inserted between the existing neighbours, not appended at the end.
  EXPECT_EQ(names(settings), "zoom removePersonalInformation removeDateAndTime proofState ");
  // A second call must change nothing, so no flag appears twice.
  Word::setPrivacyFlags(*settings.rootElement());
  EXPECT_EQ(names(settings), "zoom removePersonalInformation removeDateAndTime proofState ");

  // One flag is already present: it is kept, and the missing one goes in ahead of it.
  auto bare = parseXML(std::string("<w:settings ") + wordNamespaces + "><w:removeDateAndTime/><w:b/></w:settings>");
  Word::setPrivacyFlags(*bare.rootElement());
  EXPECT_EQ(names(bare), "removePersonalInformation removeDateAndTime b ");

  // A run holding only properties and a bare run both count as empty; the run with text stays.
  auto doc = wordBody("<w:p><w:r><w:rPr><w:b/></w:rPr></w:r><w:r/><w:r><w:t>x</w:t></w:r></w:p>");
  Word::removeEmptyRuns(*doc.rootElement());
  EXPECT_EQ(bodyOf(doc), "<w:p><w:r><w:t>x</w:t></w:r></w:p>");
}
