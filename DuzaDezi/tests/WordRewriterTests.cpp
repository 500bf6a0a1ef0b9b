// The Word rewriter: paragraph text across runs, nested paragraphs, field
// codes, chart values, headers and footnotes, hyperlink targets; the written
// package read back by python-docx and LibreOffice.

#include "OoxmlTestSupport.h"

#include "duzadezi/Package/Workspace.h"
#include "duzadezi/Pseudonymize.h"
#include "Pseudonymize/MappingScan.h"
#include "Pseudonymize/Pseudonymizer.h"
#include "duzadezi/XML/SafeXML.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "TempFolder.h"

namespace word_rewriter_tests {

using namespace duzadezi;
using namespace ooxmltest;

namespace {

// The values of one add call belong to one entry and share its placeholder, so "Jane Smith" and
// "Smith" both become (PERSON-1). Numbering runs separately for each kind, hence (EMAIL-1) and
// (ORG-1).
Mapping people() {
  Mapping mapping;
  mapping.add("PERSON", {"Jane Smith", "Smith"});
  mapping.add("EMAIL", {"jane@example.org"});
  mapping.add("ORG", {"Acme Holdings"});
  return mapping;
}

// Declared as an override for the chart part; a part's content type decides whether the rewriter
// looks at it, as the test without content types shows.
const std::string chartType = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
const std::string chartNamespaces =
    "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";

// A Word package with a main document of the given body and optional extra
// parts, overrides and document relationships.
OfficePackage wordPackage(const std::string& body, const std::vector<std::pair<std::string, std::string>>& extra = {},
                          const std::string& overrides = "", const std::string& documentRels = "") {
  // The relationships part of the document is written even when documentRels is empty. Extra parts
  // come last and need their own override to be declared.
  std::vector<std::pair<std::string, std::string>> parts{
      {"[Content_Types].xml", types(override("word/document.xml", mainType) + overrides)},
      {"_rels/.rels", rels(officeDocumentRel())},
      {"word/document.xml", document(body)},
      {"word/_rels/document.xml.rels", rels(documentRels)},
  };
  for (const auto& p : extra) parts.push_back(p);
  return packageOf(parts);
}

// Gives the current content of a part as text, or an empty string for an absent part, so that a
// search for an expected value then fails instead of crashing.
std::string partOf(Workspace& workspace, const std::string& part) {
  const auto data = workspace.data(part);
  return data ? text(*data) : std::string();
}

// Changes the workspace in place and returns the number of replacements. The replacer is needed
// only during the call.
std::int64_t rewriteWord(Workspace& workspace, const Mapping& mapping) {
  const Replacer replacer(mapping);
  return Pseudonymizer::word(workspace, replacer);
}

}  // namespace

TEST(WordRewriter, ValueSplitOverRunsIsReplacedOnceAndSpacesPreserved) {
  Workspace workspace(
      wordPackage("<w:p><w:r><w:t>Ja</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>ne Smi</w:t></w:r>"
                  "<w:r><w:t xml:space=\"default\">th said</w:t></w:r></w:p>"
                  "<w:p><w:r><w:t>Nothing here</w:t></w:r></w:p>"));
  // The three runs read "Ja" + "ne Smi" + "th said", joined "Jane Smith said". The value is found
  // once in the joined text, although no single run holds it.
  EXPECT_EQ(rewriteWord(workspace, people()), 1);
  const auto root = *workspace.xml("word/document.xml")->rootElement();
  const auto texts = root.descendants("http://schemas.openxmlformats.org/wordprocessingml/2006/main", "t");
  // Must stop the test when the number differs, because the lines below use fixed indexes.
  ASSERT_EQ(texts.size(), 4u);
  // The whole placeholder goes into the run where the value starts. The second run lies wholly
  // inside the value and is emptied but kept; the third keeps what follows the value.
  EXPECT_EQ(texts[0].stringValue(), "(PERSON-1)");
  EXPECT_EQ(texts[1].stringValue(), "");
  EXPECT_EQ(texts[2].stringValue(), " said");
  // The attribute is set to preserve even where it said "default" before; otherwise a reader may
  // drop the blank at the start of " said".
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(texts[i].value("http://www.w3.org/XML/1998/namespace", "space"), "preserve") << i;
  // A paragraph without a value keeps its attributes exactly.
  EXPECT_FALSE(texts[3].value("http://www.w3.org/XML/1998/namespace", "space"));
  // The mark is set on the document part because one of its two paragraphs was changed.
  EXPECT_TRUE(workspace.isChanged("word/document.xml"));
}

TEST(WordRewriter, TabsJoinWordsAndBreaksOutsideRunsDoNot) {
  // The tab inside a run reads as a space, so "Jane<tab>Smith" is the value and the tab goes;
  // a page break inside the value stays in the tree.
  Workspace workspace(
      wordPackage("<w:p><w:r><w:t>Jane</w:t><w:tab/><w:t>Smith</w:t></w:r></w:p>"
                  "<w:p><w:r><w:t>Jane</w:t><w:br w:type=\"page\"/><w:t>Smith</w:t></w:r></w:p>"
                  "<w:p><w:r><w:t>Acme</w:t></w:r><w:br/><w:r><w:t>Holdings</w:t></w:r></w:p>"));
  // One replacement each in the first two paragraphs; the third gives none, since its break keeps
  // the two words of the value apart.
  EXPECT_EQ(rewriteWord(workspace, people()), 2);
  const std::string body = bodyOf(*workspace.xml("word/document.xml"));
  // The only tab of the document lies inside the replaced value, so none may remain.
  EXPECT_EQ(body.find("w:tab"), std::string::npos) << body;
  EXPECT_NE(body.find("w:br w:type=\"page\""), std::string::npos) << body;
  // "Acme" and "Holdings" are not joined by a break that sits outside a run.
  EXPECT_NE(body.find("Acme"), std::string::npos) << body;
  // Shows that the page break did not stop the second paragraph from matching: its "Smith" is gone
  // too.
  EXPECT_EQ(body.find("Smith"), std::string::npos) << body;
}

TEST(WordRewriter, NestedTextBoxParagraphIsItsOwnUnit) {
  // The outer paragraph reads "Jane " + "Smith"; the text box inside it holds "Smith" alone.
  Workspace workspace(wordPackage(
      "<w:p><w:r><w:t xml:space=\"preserve\">Jane </w:t></w:r><w:r><w:pict><w:txbxContent>"
      "<w:p><w:r><w:t>Box Smith</w:t></w:r></w:p></w:txbxContent></w:pict></w:r><w:r><w:t>Smith</w:t></w:r></w:p>"));
  // One for the outer paragraph, "Jane " + "Smith", and one for the box. If the box text were read
  // as part of the outer paragraph, "Box Smith" would stand between the two words and "Jane Smith"
  // would not be found.
  EXPECT_EQ(rewriteWord(workspace, people()), 2);
  const std::string body = bodyOf(*workspace.xml("word/document.xml"));
  EXPECT_NE(body.find("Box (PERSON-1)"), std::string::npos) << body;
  // The bracket before the placeholder ties this to a text element that starts with it, which is
  // the outer paragraph; in the box the word "Box" comes first.
  EXPECT_NE(body.find(">(PERSON-1)</w:t>"), std::string::npos) << body;
  EXPECT_EQ(body.find("Smith"), std::string::npos) << body;
}

TEST(WordRewriter, HeadersFootnotesFieldCodesChartsAndHyperlinks) {
  const std::string header =
      std::string("<w:hdr ") + wordNamespaces + "><w:p><w:r><w:t>Smith</w:t></w:r></w:p></w:hdr>";
  const std::string footnotes =
      std::string("<w:footnotes ") + wordNamespaces +
      "><w:footnote w:id=\"1\"><w:p><w:r><w:t>Told by Jane Smith</w:t></w:r></w:p></w:footnote></w:footnotes>";
  // The chart title splits the value "Acme Holdings" over two drawing runs, and the category cache
  // holds "Smith" as a plain chart value, so both kinds of chart text are covered.
  const std::string chart =
      "<c:chartSpace " + chartNamespaces +
      "><c:chart><c:title><c:tx><c:rich><a:p><a:r><a:t>Sales of Acme</a:t></a:r><a:r><a:t> Holdings</a:t></a:r></a:p>"
      "</c:rich></c:tx></c:title><c:plotArea><c:barChart><c:ser><c:cat><c:strRef><c:f>Sheet1!$A$2</c:f><c:strCache>"
      "<c:pt idx=\"0\"><c:v>Smith</c:v></c:pt></c:strCache></c:strRef></c:cat></c:ser></c:barChart></c:plotArea>"
      "</c:chart></c:chartSpace>";
  // This part holds a mapped value but gets no override below, and the test expects it to stay as
  // it is.
  const std::string custom = "<data><name>Smith</name></data>";
  // The field code spreads over several runs between the begin and separate marks, and the mail
  // address stands in the instruction, not in the visible word "write". The second paragraph
  // reaches its address through the relationship rId9.
  auto package = wordPackage(
      "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> HYPERLINK "
      "\"mailto:jane@example.org\" </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
      "<w:r><w:t>write</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
      "<w:p><w:hyperlink r:id=\"rId9\"><w:r><w:t>mail</w:t></w:r></w:hyperlink></w:p>",
      {{"word/header1.xml", header},
       {"word/footnotes.xml", footnotes},
       {"word/charts/chart1.xml", chart},
       {"customXml/item1.xml", custom}},
      override("word/header1.xml", wmlType("header")) + override("word/footnotes.xml", wmlType("footnotes")) +
          override("word/charts/chart1.xml", chartType),
      rel("rId9", "hyperlink", "mailto:jane@example.org?subject=Smith", true) +
          rel("rId10", "image", "media/Smith.png"));
  Workspace workspace(std::move(package));
  // header 1, footnote 1, field code 1, chart title 1, chart value 1, hyperlink target 2
  EXPECT_EQ(rewriteWord(workspace, people()), 7);
  EXPECT_TRUE(workspace.isChanged("word/header1.xml"));
  EXPECT_TRUE(workspace.isChanged("word/footnotes.xml"));
  EXPECT_TRUE(workspace.isChanged("word/charts/chart1.xml"));
  // Leaving the part alone also means that it is not marked as changed.
  EXPECT_FALSE(workspace.isChanged("customXml/item1.xml"));
  // Only the address is replaced; the field keyword, the quotes and the mailto prefix stay, so the
  // field is still a hyperlink.
  EXPECT_NE(partOf(workspace, "word/document.xml").find("HYPERLINK \"mailto:(EMAIL-1)\""), std::string::npos);
  const std::string chartOut = partOf(workspace, "word/charts/chart1.xml");
  EXPECT_NE(chartOut.find("<c:v>(PERSON-1)</c:v>"), std::string::npos) << chartOut;
  EXPECT_NE(chartOut.find("Sales of (ORG-1)"), std::string::npos) << chartOut;
  const std::string relsOut = partOf(workspace, "word/_rels/document.xml.rels");
  // One target can hold several values: the address and the subject are replaced separately, which
  // gives the 2 in the count above.
  EXPECT_NE(relsOut.find("mailto:(EMAIL-1)?subject=(PERSON-1)"), std::string::npos) << relsOut;
  // An image target names a part inside the package, so it must keep its name even though it
  // contains a mapped value.
  EXPECT_NE(relsOut.find("media/Smith.png"), std::string::npos) << relsOut;
  // Compared with the whole original string, so any rewriting of the part would be noticed.
  EXPECT_EQ(partOf(workspace, "customXml/item1.xml"), custom);
}

TEST(WordRewriter, DeletedTextAndSimpleFieldCodesAreRewrittenToo) {
  Workspace workspace(
      wordPackage("<w:p><w:del w:id=\"1\" w:author=\"A\"><w:r><w:delText>Jane Smith</w:delText></w:r>"
                  "<w:r><w:delInstrText> HYPERLINK \"mailto:jane@example.org\" </w:delInstrText></w:r>"
                  "</w:del><w:ins w:id=\"2\" w:author=\"A\"><w:r><w:t>Someone</w:t></w:r></w:ins></w:p>"
                  "<w:p><w:fldSimple w:instr=\" HYPERLINK &quot;mailto:jane@example.org&quot; \"><w:r>"
                  "<w:t>mail</w:t></w:r></w:fldSimple></w:p>"));
  // deleted text 1, deleted field code 1, simple field code 1
  EXPECT_EQ(rewriteWord(workspace, people()), 3);
  // The field code of w:fldSimple is an attribute, so its quotes must still be escaped after the
  // rewrite or the XML would no longer parse.
  EXPECT_NE(bodyOf(*workspace.xml("word/document.xml")).find("w:instr=\" HYPERLINK &quot;mailto:(EMAIL-1)&quot; \""),
            std::string::npos);
  const std::string body = bodyOf(*workspace.xml("word/document.xml"));
  // The deleted text stays inside w:delText, so it is still marked as deleted and only its value
  // has changed.
  EXPECT_NE(body.find("<w:delText>(PERSON-1)</w:delText>"), std::string::npos) << body;
  EXPECT_NE(body.find("mailto:(EMAIL-1)"), std::string::npos) << body;
  EXPECT_NE(body.find("<w:t>Someone</w:t>"), std::string::npos) << body;
}

TEST(WordRewriter, NoMatchMarksNothingAndNoContentTypesTouchesOnlyHyperlinks) {
  Workspace plain(wordPackage("<w:p><w:r><w:t>Nothing to see</w:t></w:r></w:p>"));
  // Without a match the count is 0 and the part is not marked as changed.
  EXPECT_EQ(rewriteWord(plain, people()), 0);
  EXPECT_FALSE(plain.isChanged("word/document.xml"));

  // The value stands both in the body and in the hyperlink target, so the count tells which of the
  // two was reached once the content types are gone.
  auto package = wordPackage("<w:p><w:r><w:t>Smith</w:t></w:r></w:p>", {}, "",
                             rel("rId9", "hyperlink", "https://x.test/Smith", true));
  package.remove("[Content_Types].xml");
  Workspace untyped(std::move(package));
  // Only the link is counted: without content types the body is not rewritten, while relationship
  // targets still are.
  EXPECT_EQ(rewriteWord(untyped, people()), 1);
  EXPECT_FALSE(untyped.isChanged("word/document.xml"));
  EXPECT_TRUE(untyped.isChanged("word/_rels/document.xml.rels"));
}

TEST(WordRewriter, DocumentTypeDeclarationInAnyPartFailsTheWholePackage) {
  // No relationship leads to this header, only its content type override. The body holds a value
  // that could be replaced, yet the call must throw and give no result.
  auto package = wordPackage(
      "<w:p><w:r><w:t>Smith</w:t></w:r></w:p>",
      {{"word/header1.xml", "<!DOCTYPE x [<!ENTITY e \"Smith\">]><w:hdr " + std::string(wordNamespaces) + "/>"}},
      override("word/header1.xml", wmlType("header")));
  try {
    Pseudonymizer::pseudonymize(package, people());
    // Reached only if the call returns normally; an exception of another type is not caught here
    // and fails the test as well.
    FAIL() << "expected a refusal";
  } catch (const SafeXML::Failure& failure) {
    EXPECT_EQ(failure.kind(), SafeXML::Failure::Case::documentTypeDeclaration);
    // The failure names the part that holds the declaration, not the main document.
    EXPECT_EQ(failure.part(), "word/header1.xml");
  }
}

TEST(WordRewriterTools, PythonDocxAndLibreOfficeReadNoOriginalValue) {
  // The blank after "Jane" belongs to the value even without xml:space. If it were dropped on
  // reading, the two runs would join to "JaneSmith" and no longer spell "Jane Smith".
  const std::string header = std::string("<w:hdr ") + wordNamespaces +
                             "><w:p><w:r><w:t>Prepared for Jane </w:t></w:r><w:r><w:t>Smith</w:t></w:r></w:p></w:hdr>";
  const std::string footer =
      std::string("<w:ftr ") + wordNamespaces + "><w:p><w:r><w:t>Acme Holdings confidential</w:t></w:r></w:p></w:ftr>";
  // The document properties hold values outside the body text; creator and title must be replaced
  // as well.
  const std::string core =
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>Jane Smith</dc:creator>"
      "<dc:title>Letter to Smith</dc:title></cp:coreProperties>";
  // The first paragraph splits "Smith" over an italic and a plain run. The section refers to rId2
  // and rId3, which python-docx follows to find the header and footer.
  const std::string body =
      "<w:p><w:r><w:t xml:space=\"preserve\">Dear Ms </w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>Smi</w:t></w:r>"
      "<w:r><w:t>th,</w:t></w:r></w:p><w:p><w:r><w:t>Please write to jane@example.org.</w:t></w:r></w:p>"
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId2\"/><w:footerReference w:type=\"default\" "
      "r:id=\"rId3\"/></w:sectPr>";
  // The id rId2 appears in both relationships parts without a clash, since ids are unique only
  // within one such part.
  const auto package = packageOf({
      {"[Content_Types].xml",
       types(override("word/document.xml", mainType) + override("word/header1.xml", wmlType("header")) +
             override("word/footer1.xml", wmlType("footer")) +
             override("docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"))},
      {"_rels/.rels", rels(officeDocumentRel() + rel("rId2",
                                                     "http://schemas.openxmlformats.org/package/2006/"
                                                     "relationships/metadata/core-properties",
                                                     "docProps/core.xml"))},
      {"word/document.xml", document(body)},
      {"word/_rels/document.xml.rels",
       rels(rel("rId2", "header", "header1.xml") + rel("rId3", "footer", "footer1.xml"))},
      {"word/header1.xml", header},
      {"word/footer1.xml", footer},
      {"docProps/core.xml", core},
  });
  // Unlike the tests on a workspace above, this takes an opened package and returns the bytes of a
  // finished file together with the counts.
  const auto result = Pseudonymizer::pseudonymize(package, people());
  // A Word package has no sheets that could be renamed.
  EXPECT_EQ(result.renamedSheets, 0);
  // body 2, header 1, footer 1, creator and title 2
  EXPECT_EQ(result.replacements, 6);
  // No part of the output holds a value any more.
  EXPECT_EQ(MappingScan(people()).parts(openPackage(result.data)), std::vector<std::string>{});

  const calverin::platform::testing::TempFolder scratch;
  const std::filesystem::path dir = scratch.path();
  const auto file = dir / "out.docx";
  {
    // The inner block closes the stream, so that the file is complete on disk before the other
    // programs read it.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(result.data.data()), static_cast<std::streamsize>(result.data.size()));
  }
  // Prints the body, header and footer paragraphs, then author and title, one per line. Error
  // output is joined in, so a Python traceback appears in the message of a failing check.
  const auto [status, read] =
      run("/usr/bin/python3 -c \"import sys, docx; d = docx.Document(sys.argv[1]); s = d.sections[0]; "
          "print('\\n'.join([p.text for p in d.paragraphs] + [p.text for p in s.header.paragraphs] + "
          "[p.text for p in s.footer.paragraphs] + [d.core_properties.author, d.core_properties.title]))\" " +
          file.string() + " 2>&1");
  EXPECT_EQ(status, 0) << read;
  // The comma after the name was in the same run as the end of the value and must survive.
  EXPECT_NE(read.find("Dear Ms (PERSON-1),"), std::string::npos) << read;
  EXPECT_NE(read.find("Please write to (EMAIL-1)."), std::string::npos) << read;
  EXPECT_NE(read.find("Prepared for (PERSON-1)"), std::string::npos) << read;
  EXPECT_NE(read.find("(ORG-1) confidential"), std::string::npos) << read;
  // Searches for fragments as well as whole values, so that a half replaced name is found too.
  for (const char* value : {"Smith", "Jane", "jane@", "Acme"}) EXPECT_EQ(read.find(value), std::string::npos) << value;

  // The conversion is skipped when soffice is not installed, while python-docx is needed in any
  // case.
  if (run("command -v soffice >/dev/null 2>&1").first == 0) {
    // The profile lies in the scratch folder, so the run neither uses nor disturbs the user's own
    // LibreOffice profile. The timeout ends a hanging conversion after 180 seconds. The result
    // takes the name of the input, out.txt.
    const auto [converted, log] =
        run("cd '" + dir.string() + "' && timeout 180 soffice -env:UserInstallation=file://" + dir.string() +
            "/profile --headless --norestore --convert-to txt:Text out.docx 2>&1");
    EXPECT_EQ(converted, 0) << log;
    const auto [catStatus, txt] = run("cat '" + (dir / "out.txt").string() + "'");
    EXPECT_EQ(catStatus, 0);
    EXPECT_NE(txt.find("(PERSON-1)"), std::string::npos) << txt;
    for (const char* value : {"Smith", "jane@", "Acme"}) EXPECT_EQ(txt.find(value), std::string::npos) << txt;
  }
}

// Starts from a file that python-docx itself writes, with its usual parts and styles, instead of a
// package put together from strings.
TEST(WordRewriterTools, DocumentWrittenByPythonDocxLeavesNoValue) {
  const calverin::platform::testing::TempFolder scratch;
  const std::filesystem::path dir = scratch.path();
  // The paragraph is built from "Dear ", a bold "Ja" and "ne Smith,", so the name again crosses a
  // run boundary. The other values sit in a table cell, the header, the footer and two document
  // properties.
  const auto [made, madeLog] = run(
      "/usr/bin/python3 -c \"import sys, docx\n"
      "d = docx.Document(); p = d.add_paragraph('Dear '); p.add_run('Ja').bold = True; p.add_run('ne Smith,')\n"
      "t = d.add_table(rows=1, cols=2); t.cell(0, 0).text = 'Client'; t.cell(0, 1).text = 'Acme Holdings'\n"
      "s = d.sections[0]; s.header.paragraphs[0].text = 'For Smith'; s.footer.paragraphs[0].text = 'jane@example.org'\n"
      "d.core_properties.author = 'Jane Smith'; d.core_properties.subject = 'Acme Holdings'\n"
      "d.save(sys.argv[1])\" '" +
      (dir / "made.docx").string() + "' 2>&1");
  // Stops here if the file was not made, since the next step reads it.
  ASSERT_EQ(made, 0) << madeLog;
  const auto result = Pseudonymizer::pseudonymize(openPackage(readFile(dir / "made.docx")), people());
  // paragraph, table cell, header, footer, author, subject
  EXPECT_EQ(result.replacements, 6);
  EXPECT_EQ(MappingScan(people()).parts(openPackage(result.data)), std::vector<std::string>{});
  writeFile(dir / "out.docx", result.data);
  const auto [status, read] =
      run("/usr/bin/python3 -c \"import sys, docx; d = docx.Document(sys.argv[1]); s = d.sections[0]; "
          "print([p.text for p in d.paragraphs], [c.text for c in d.tables[0].rows[0].cells], "
          "s.header.paragraphs[0].text, s.footer.paragraphs[0].text, d.core_properties.author, "
          "d.core_properties.subject)\" '" +
          (dir / "out.docx").string() + "' 2>&1");
  EXPECT_EQ(status, 0) << read;
  // One string fixes all the places and their order: the lists of body paragraphs and cells as
  // Python prints them, then header, footer, author and subject separated by blanks.
  EXPECT_NE(read.find("['Dear (PERSON-1),'] ['Client', '(ORG-1)'] For (PERSON-1) (EMAIL-1) (PERSON-1) (ORG-1)"),
            std::string::npos)
      << read;
}

}  // namespace word_rewriter_tests
