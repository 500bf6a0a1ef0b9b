/*
 * Builds small Word packages in memory and checks which header and footer references are reported
 * as unshown. Each test joins reference elements into section properties, and makeWorkspace wraps
 * those in a package with three headers, a footer and, when given, a settings part. The helper
 * unshown runs the lookup on that package and keeps just the reference types and part names. The
 * last test instead runs inspection and then cleaning on one workspace, where the inventory filled
 * by the first step is handed to the second.
 */
#include "OoxmlTestSupport.h"

#include <gtest/gtest.h>

namespace word_headers_tests {

using namespace duzadezi;
using namespace ooxmltest;

namespace {

// Also used for the footer part, so its root is w:hdr there too; the tests tell the parts apart by
// name and text.
std::string header(const std::string& text) {
  return std::string("<w:hdr ") + wordNamespaces + "><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:hdr>";
}

// A document whose sections are given; h1..h3 are headers, f1 a footer.
Workspace* makeWorkspace(const std::string& sections, const std::optional<std::string>& settings) {
  // The relationship x is external: it can be referenced from a section but names no part of the
  // package.
  std::string docRels = rel("h1", "header", "header1.xml") + rel("h2", "header", "header2.xml") +
                        rel("h3", "header", "header3.xml") + rel("f1", "footer", "footer1.xml") +
                        rel("x", "header", "file:///C:/remote.xml", true);
  std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml",
       types(override("word/document.xml", mainType) + override("word/header1.xml", wmlType("header")) +
             override("word/header2.xml", wmlType("header")) + override("word/header3.xml", wmlType("header")) +
             override("word/footer1.xml", wmlType("footer")) + override("word/settings.xml", wmlType("settings")))},
      {"_rels/.rels", rels(officeDocumentRel())},
      {"word/document.xml", document(sections)},
      {"word/header1.xml", header("one")},
      {"word/header2.xml", header("two")},
      {"word/header3.xml", header(" ")},
      {"word/footer1.xml", header("foot")}};
  // With no settings given, both the part and its relationship are absent; an empty string would
  // still create a settings part.
  if (settings) {
    docRels += rel("s", "settings", "settings.xml");
    parts.push_back(
        {"word/settings.xml", std::string("<w:settings ") + wordNamespaces + ">" + *settings + "</w:settings>"});
  }
  // Added last because docRels may still gain the settings relationship above.
  parts.push_back({"word/_rels/document.xml.rels", rels(docRels)});
  // The caller owns the workspace; both callers put it in a unique_ptr at once.
  return new Workspace(packageOf(parts));
}

struct Result {
  std::vector<std::string> kinds;
  Word::NameSet parts;
};

// Copies the type strings and part names into the result, because the workspace is destroyed on
// return. A reference without w:type is recorded as "-".
Result unshown(const std::string& sections, const std::optional<std::string>& settings = std::nullopt) {
  std::unique_ptr<Workspace> ws(makeWorkspace(sections, settings));
  auto u = Word::unshownHeaders(*ws, Word::parts(*ws));
  Result r;
  for (const auto& ref : u.references) r.kinds.push_back(ref.value(ooxml::wordNS, "type").value_or("-"));
  r.parts = u.parts;
  return r;
}

// An empty kind leaves out w:type altogether, and the tests expect such a reference to count as
// the default header.
std::string ref(const std::string& kind, const std::string& id, bool footer = false) {
  return std::string("<w:") + (footer ? "footer" : "header") + "Reference" +
         (kind.empty() ? "" : " w:type=\"" + kind + "\"") + " r:id=\"" + id + "\"/>";
}

}  // namespace

TEST(WordHeaders, FirstPageHeaderNeedsTitlePage) {
  // Without w:titlePg the first-page header h1 is unshown, while the untyped h2 is shown and so
  // not listed.
  auto r = unshown("<w:sectPr>" + ref("first", "h1") + ref("", "h2") + "</w:sectPr>");
  EXPECT_EQ(r.kinds, std::vector<std::string>{"first"});
  EXPECT_EQ(r.parts, Word::NameSet{"word/header1.xml"});
  EXPECT_TRUE(unshown("<w:sectPr>" + ref("first", "h1") + "<w:titlePg/></w:sectPr>").kinds.empty());
  // A w:titlePg whose value is 0 is switched off, so the result is the same as without the
  // element.
  EXPECT_EQ(unshown("<w:sectPr>" + ref("first", "h1") + "<w:titlePg w:val=\"0\"/></w:sectPr>").parts,
            Word::NameSet{"word/header1.xml"});
}

TEST(WordHeaders, EvenPagesNeedTheDocumentSetting) {
  const std::string section = "<w:sectPr>" + ref("even", "f1", true) + "</w:sectPr>";
  EXPECT_EQ(unshown(section).parts, Word::NameSet{"word/footer1.xml"});
  // A settings part that turns the option off counts the same as no settings part.
  EXPECT_EQ(unshown(section, "<w:evenAndOddHeaders w:val=\"false\"/>").parts, Word::NameSet{"word/footer1.xml"});
  EXPECT_TRUE(unshown(section, "<w:evenAndOddHeaders/>").parts.empty());
}

TEST(WordHeaders, APartShownElsewhereIsNotUnshown) {
  // Section 1 sits in a paragraph and refers to h1 as its first-page header; section 2 uses h1 as
  // its default header. Neither has w:titlePg, so the two first-page references are unshown.
  auto r = unshown("<w:p><w:pPr><w:sectPr>" + ref("first", "h1") + "</w:sectPr></w:pPr></w:p><w:sectPr>" +
                   ref("default", "h1") + ref("first", "x") + "</w:sectPr>");
  EXPECT_EQ(r.kinds.size(), 2u);  // both unshown references are listed
  EXPECT_TRUE(r.parts.empty());   // header1 is shown by section 2; the external one has no part
}

TEST(WordHeaders, InspectionReportsOnlyUnshownPartsWithContent) {
  // h2 holds "two" and h3 a single blank, both unshown; h1 is the default header and stays
  // visible.
  std::unique_ptr<Workspace> ws(makeWorkspace(
      "<w:sectPr>" + ref("first", "h2") + ref("even", "h3") + ref("", "h1") + "</w:sectPr>", std::nullopt));
  Inventory inv;
  Word::inspect(*ws, inv);
  const Finding* f = inv.finding("W-23");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->count, 1);  // header3 holds only a blank
  EXPECT_EQ(f->parts, std::vector<std::string>{"word/header2.xml"});
  EXPECT_EQ(inv.required, std::vector<Choice>{Choice::invisibleContent});

  CleanChoices choices;
  choices.trackedChanges = CleanChoices::TrackedChanges::acceptAll;
  choices.invisibleContent = CleanChoices::Invisible::remove;
  // Cleaning receives the inventory that inspection has just filled from the same workspace.
  Word::clean(*ws, choices, inv);
  EXPECT_FALSE(ws->package.contains("word/header2.xml"));
  // The blank header goes as well, although the finding did not count it.
  EXPECT_FALSE(ws->package.contains("word/header3.xml"));
  EXPECT_TRUE(ws->package.contains("word/header1.xml"));
  const std::string body = text(*ws->data("word/document.xml"));
  // The reference must go together with its part, or the section would name a relationship whose
  // target no longer exists.
  EXPECT_EQ(body.find("\"first\""), std::string::npos);
  EXPECT_NE(body.find("r:id=\"h1\""), std::string::npos);
}

}  // namespace word_headers_tests
