/*
 * Checks what Word inspection reports: the findings with their counts and parts, the evidence
 * texts, the choices required and the unknown parts. Two tests read fixture files and compare the
 * inventory with fixed values. The others build packages from strings, so that one condition at a
 * time can be varied, such as a missing settings part or a relationship with an absent target.
 * Most of these go through inspectParts, which returns the inventory alone; the part map test asks
 * Word::parts directly.
 */
#include "OoxmlTestSupport.h"

#include <gtest/gtest.h>

namespace word_inspection_tests {

using namespace duzadezi;
using namespace ooxmltest;

namespace {

// Turns the inventory into readable lines, one per finding and one per evidence key, for the trace
// of a failing check. Evidence is put between bars so that leading and trailing blanks can be
// seen.
std::string dump(const Inventory& inv) {
  std::string s;
  for (const auto& f : inv.findings) {
    s += f.id + " x" + std::to_string(f.count) + " [";
    for (const auto& p : f.parts) s += p + " ";
    s += "]\n";
  }
  for (const auto& [k, v] : inv.evidence) {
    s += "  " + k + ":";
    for (const auto& e : v) s += " |" + e + "|";
    s += "\n";
  }
  return s;
}

}  // namespace

TEST(WordInspection, FindsEveryKindOfHiddenContentInTheFixture) {
  // The fixture is opened from bytes, not by path, which is why the file attribute finding PKG-6
  // stays at 0 below.
  Workspace workspace(openPackage(readFile(fixturePath("hidden-content.docx"))));
  auto inv = inspectWord(workspace);
  SCOPED_TRACE(dump(inv));

  // The parts are compared as an ordered list, so the order in which inspection reports them
  // matters as well as the names.
  struct Expected {
    const char* id;
    std::int64_t count;
    std::vector<std::string> parts;
  };
  const Expected expected[] = {
      {"PKG-2", 1, {"(container)"}},
      {"W-20", 1, {"docProps/thumbnail.jpeg"}},
      {"PKG-8", 2, {"word/document.xml"}},
      {"W-1", 4, {"docProps/core.xml"}},
      {"W-3", 1, {"docProps/custom.xml"}},
      {"W-4", 2, {"word/document.xml"}},
      {"W-5", 2, {"word/document.xml", "word/comments.xml"}},
      {"W-6", 1, {"word/people.xml"}},
      {"W-8", 2, {"word/document.xml"}},
      {"W-9", 2, {"word/document.xml"}},
      {"W-10", 1, {"word/settings.xml"}},
      {"W-11", 1, {"word/settings.xml"}},
      {"W-12", 1, {"word/_rels/document.xml.rels"}},
      {"W-13", 2, {"word/document.xml"}},
      {"W-14", 1, {"word/document.xml"}},
      {"W-18", 3, {"word/document.xml", "customXml/item1.xml"}},
      {"W-19", 1, {"word/document.xml"}},
      {"W-23", 2, {"word/footer1.xml", "word/header2.xml"}},
      {"W-24", 1, {"word/settings.xml"}},
  };
  for (const auto& e : expected) {
    const Finding* f = inv.finding(e.id);
    // Stops the test here when the finding is absent, since the next lines read through the
    // pointer.
    ASSERT_NE(f, nullptr) << e.id;
    EXPECT_EQ(f->count, e.count) << e.id;
    EXPECT_EQ(f->parts, e.parts) << e.id;
  }
  // Asking for the count of an absent finding gives 0, so no check for null is needed here.
  EXPECT_EQ(inv.count("W-21"), 0);
  EXPECT_EQ(inv.count("PKG-6"), 0);  // inspected from memory: no file attributes
  // Held only to be above zero, unlike the exact counts in the table.
  EXPECT_GT(inv.count("W-7"), 0);

  using V = std::vector<std::string>;
  // Looking up a missing key with [] adds an empty list, so absent evidence shows up as an unequal
  // comparison and not as a crash. The leading blank of the deleted text is kept as it stands in
  // the document.
  EXPECT_EQ(inv.evidence["W-4/deleted"], V{" deleted secret"});
  EXPECT_EQ(inv.evidence["W-4/inserted"], V{"inserted words"});
  // Spellings that differ only in case or in outer blanks are kept as separate entries.
  EXPECT_EQ(inv.evidence["W-5/authors"], (V{"Alice Author", " alice author ", "AA", "aa"}));
  EXPECT_EQ(inv.evidence["W-8"], (V{"HIDDEN-VANISH-TEXT", "STYLE-HIDDEN-TEXT"}));
  EXPECT_EQ(inv.evidence["W-9"], (V{"WHITE-ON-WHITE-TEXT", "TINY-TEXT"}));
  EXPECT_EQ(inv.evidence["W-13"], (V{"AUTHOR  \\* MERGEFORMAT", "FILENAME \\p"}));
  EXPECT_EQ(inv.evidence["W-23"], (V{"EVEN-FOOTER-SECRET", "FIRST-PAGE-HEADER-SECRET"}));
  EXPECT_EQ(inv.evidence["W-1/title"], V{"Quarterly Report"});
  EXPECT_EQ(inv.evidence["PKG-2"], V{"ZIP-COMMENT-SECRET"});
  EXPECT_EQ(inv.evidence["PKG-8"], (V{"DMS-ATTR-SECRET", "DMS-ELEMENT-SECRET"}));
  EXPECT_EQ(inv.evidence["W-6"], (V{"Alice Author", "AD", "PEOPLE-SECRET@example.com"}));
  // The fixture holds tracked changes as well as hidden text, so both choices are required, in
  // this order.
  EXPECT_EQ(inv.required, (std::vector<Choice>{Choice::trackedChanges, Choice::invisibleContent}));

  // The unrecognised OLE payload is reported with the reason for it.
  bool oleUnknown = false;
  // The flag starts as false, so the test also fails when the part is not listed as unknown at
  // all.
  for (const auto& entry : inv.coverage.unknown)
    if (entry.part == "word/embeddings/oleObject1.bin")
      oleUnknown = entry.reason ==
                   "content type application/vnd.openxmlformats-officedocument.oleObject is not "
                   "on the allowlist";
  EXPECT_TRUE(oleUnknown);
}

TEST(WordInspection, MacroProjectIsReportedAlthoughNotXML) {
  Workspace workspace(openPackage(readFile(fixturePath("macro.docm"))));
  // The macro flag is set on the package by the time it has been opened; inspection runs only
  // afterwards.
  EXPECT_TRUE(workspace.package.macroEnabled);
  auto inv = inspectWord(workspace);
  const Finding* macros = inv.finding("W-21");
  ASSERT_NE(macros, nullptr);
  EXPECT_EQ(macros->count, 1);
  EXPECT_EQ(macros->parts, std::vector<std::string>{"word/vbaProject.bin"});
}

namespace {

// Inspects a package built from name and content pairs. The workspace ends with the call, so tests
// that need the parts afterwards build their own.
Inventory inspectParts(const std::vector<std::pair<std::string, std::string>>& parts) {
  Workspace workspace(packageOf(parts));
  Inventory inv;
  Word::inspect(workspace, inv);
  return inv;
}

}  // namespace

TEST(WordInspection, EdgeCasesOfHandBuiltPackages) {
  // The same content types serve both packages below, so the first one declares styles and
  // settings parts that it does not contain.
  const std::string ct =
      types(override("word/document.xml", mainType) + override("word/styles.xml", wmlType("styles")) +
            override("word/settings.xml", wmlType("settings")));
  // Only a property change: one tracked change and both text lists created empty.
  auto inv = inspectParts({{"[Content_Types].xml", ct},
                           {"_rels/.rels", rels(officeDocumentRel())},
                           {"word/document.xml", document("<w:p><w:r><w:rPr><w:b/><w:rPrChange w:id=\"1\"><w:rPr/>"
                                                          "</w:rPrChange></w:rPr><w:t>x</w:t></w:r></w:p>")}});
  EXPECT_EQ(inv.count("W-4"), 1);
  // The key is tested before the list is read, because [] would itself create an empty entry and
  // hide a missing one.
  EXPECT_TRUE(inv.evidence.count("W-4/deleted") && inv.evidence["W-4/deleted"].empty());
  EXPECT_TRUE(inv.evidence.count("W-4/inserted") && inv.evidence["W-4/inserted"].empty());
  // Without a settings part: no W-7 for settings, no W-10, W-11 or W-24.
  EXPECT_EQ(inv.count("W-24"), 0);
  EXPECT_EQ(inv.count("W-10"), 0);

  // Tracked changes in styles count, hidden runs there do not; a run hidden
  // and white is counted once, as hidden; a hidden tab alone is not counted.
  auto inv2 = inspectParts(
      {{"[Content_Types].xml", ct},
       {"_rels/.rels", rels(officeDocumentRel())},
       {"word/_rels/document.xml.rels",
        rels(rel("rIdS", "styles", "styles.xml") + rel("rIdT", "settings", "settings.xml") +
             rel("rIdH", "hyperlink", "https://example.com", true))},
       {"word/document.xml",
        document("<w:p><w:r><w:rPr><w:vanish/><w:color w:val=\"FFFFFF\"/></w:rPr><w:t>both</w:t></w:r>"
                 "<w:r><w:rPr><w:vanish/></w:rPr><w:tab/></w:r></w:p>")},
       {"word/styles.xml", std::string("<w:styles ") + wordNamespaces +
                               "><w:style w:styleId=\"S\"><w:rPr><w:vanish/><w:ins w:id=\"1\"/></w:rPr>"
                               "<w:r><w:rPr><w:vanish/></w:rPr><w:t>in styles</w:t></w:r></w:style></w:styles>"},
       {"word/settings.xml", std::string("<w:settings ") + wordNamespaces +
                                 "><w:removePersonalInformation w:val=\"0\"/><w:removeDateAndTime/></w:settings>"}});
  // The body has two hidden runs: the one with text counts, the one with only a tab does not. The
  // hidden run in the styles part would have made it 2.
  EXPECT_EQ(inv2.count("W-8"), 1);
  EXPECT_EQ(inv2.count("W-9"), 0);
  ASSERT_NE(inv2.finding("W-4"), nullptr);
  // The w:ins inside the style is the only tracked change in the package, so the styles part
  // stands alone in the list.
  EXPECT_EQ(inv2.finding("W-4")->parts, std::vector<std::string>{"word/styles.xml"});
  // The settings hold w:removePersonalInformation with the value 0, and its presence is still
  // enough to keep the finding away.
  EXPECT_EQ(inv2.count("W-24"), 0);  // only presence is tested
  EXPECT_EQ(inv2.count("W-12"), 0);  // an external hyperlink is no linked file
}

TEST(WordInspection, ACommentIsCountedOnceWithItsAnchor) {
  const std::string ct =
      types(override("word/document.xml", mainType) + override("word/comments.xml", wmlType("comments")));
  // Builds n paragraphs, each with a range start, a range end and a reference mark that share one
  // id, counted from 0.
  const auto anchored = [](int n) {
    std::string body;
    for (int i = 0; i < n; ++i)
      body += "<w:p><w:commentRangeStart w:id=\"" + std::to_string(i) +
              "\"/><w:r><w:t>x</w:t></w:r>"
              "<w:commentRangeEnd w:id=\"" +
              std::to_string(i) + "\"/><w:r><w:commentReference w:id=\"" + std::to_string(i) + "\"/></w:r></w:p>";
    return document(body);
  };
  // Builds a comments part with the ids 0 to n-1, matching those of the anchors; with n = 0 the
  // root element is left empty.
  const auto comments = [](int n) {
    std::string body = std::string("<w:comments ") + wordNamespaces + ">";
    for (int i = 0; i < n; ++i)
      body += "<w:comment w:id=\"" + std::to_string(i) +
              "\" w:author=\"Ann\"><w:p><w:r><w:annotationRef/></w:r>"
              "<w:r><w:t>Note " +
              std::to_string(i) + "</w:t></w:r></w:p></w:comment>";
    return body + "</w:comments>";
  };
  struct Case {
    const char* name;
    int anchors;
    int comments;  // -1: no comments part
    std::int64_t counted;
  };
  // Every case has at least one anchor. Adding up the range start, range end, reference and
  // comment would give 4 for the first case, where 1 is expected. When comments are missing, the
  // anchors still count: 2 anchors without a comments part give 2.
  const Case cases[] = {
      {"one comment, one anchor", 1, 1, 1},
      {"three comments, three anchors", 3, 3, 3},
      {"anchors whose comments part is gone", 2, -1, 2},
      {"an empty comments part", 1, 0, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> parts{{"[Content_Types].xml", ct},
                                                           {"_rels/.rels", rels(officeDocumentRel())},
                                                           {"word/document.xml", anchored(c.anchors)}};
    // At -1 both the part and its relationship are left out, while the content type override
    // stays. At 0 the part exists but is empty.
    if (c.comments >= 0) {
      parts.emplace_back("word/_rels/document.xml.rels", rels(rel("rIdC", "comments", "comments.xml")));
      parts.emplace_back("word/comments.xml", comments(c.comments));
    }
    const auto inv = inspectParts(parts);
    EXPECT_EQ(inv.count("W-5"), c.counted) << c.name;
  }
}

TEST(WordInspection, NoMainDocumentIsAnInternalError) {
  // The package reader refuses such files; the root relationships are emptied after reading.
  auto package = packageOf({{"[Content_Types].xml", types(override("word/document.xml", mainType))},
                            {"_rels/.rels", rels(officeDocumentRel())},
                            {"word/document.xml", document("")}});
  // A relationships part with its root element and no entries, so it still parses but leads to no
  // main document.
  const std::string empty = rels("");
  package.set("_rels/.rels", Bytes(empty.begin(), empty.end()));
  Workspace workspace(package);
  Inventory inv;
  try {
    Word::inspect(workspace, inv);
    // Reached only when inspection returns without an exception, which would otherwise let the
    // test pass unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("no main document part"), std::string::npos);
  }
}

TEST(WordInspection, PartMapTakesTheFirstRelationshipOfEachKind) {
  Workspace ws(packageOf({{"[Content_Types].xml", types(override("word/document.xml", mainType) +
                                                        override("word/styles.xml", wmlType("styles")) +
                                                        override("word/header1.xml", wmlType("header")))},
                          {"_rels/.rels", rels(officeDocumentRel())},
                          {"word/document.xml", document("")},
                          {"word/_rels/document.xml.rels",
                           rels(rel("a", "styles", "missing.xml") + rel("b", "styles", "styles.xml") +
                                rel("c", "header", "file:///C:/h.xml", true) + rel("d", "header", "absent.xml") +
                                rel("e", "header", "header1.xml") + rel("f", "header", "header1.xml"))},
                          {"word/styles.xml", std::string("<w:styles ") + wordNamespaces + "/>"},
                          {"word/header1.xml", std::string("<w:hdr ") + wordNamespaces + "/>"}}));
  // The styles relationship a comes first and its target is missing. The lookup does not go on to
  // b, so styles stays empty although styles.xml exists.
  auto parts = Word::parts(ws);
  EXPECT_EQ(parts.main, "word/document.xml");
  // The external header c and the absent header d are dropped. The relationships e and f name the
  // same part, which is therefore listed twice.
  EXPECT_EQ(parts.stories, (std::vector<std::string>{"word/document.xml", "word/header1.xml", "word/header1.xml"}));
  EXPECT_EQ(parts.styles, std::nullopt);
  // No settings relationship exists in this package.
  EXPECT_EQ(parts.settings, std::nullopt);
}

}  // namespace word_inspection_tests
