// The work of inspecting, cleaning and verifying grows with the package, not with its square: the
// steps taken over the trees are counted for inputs of one size and of twice that size. And what
// would still take out of all proportion is refused under the operation's budget.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "ODFTestSupport.h"
#include "OoxmlTestSupport.h"
#include "duzadezi/Clean.h"
#include "duzadezi/Detect.h"
#include "duzadezi/Export.h"
#include "duzadezi/Formats/ODF/ODF.h"
#include "duzadezi/Package/OperationBudget.h"
#include "duzadezi/Package/UnsupportedFormat.h"
#include "duzadezi/Verify.h"
#include "duzadezi/XML/WorkBudget.h"

using namespace duzadezi;
using ooxmltest::Bytes;

namespace {

// One paragraph without properties holding `count` comments, each anchored by a range start, a
// commented run, a range end and a reference run.
Bytes commentedParagraph(int count) {
  std::string anchors, comments;
  for (int i = 0; i < count; ++i) {
    const std::string id = std::to_string(i);
    anchors += "<w:commentRangeStart w:id=\"" + id + "\"/><w:r><w:t xml:space=\"preserve\">word " + id +
               " </w:t></w:r><w:commentRangeEnd w:id=\"" + id + "\"/><w:r><w:commentReference w:id=\"" + id +
               "\"/></w:r>";
    comments += "<w:comment w:id=\"" + id + "\" w:author=\"Reviewer " + std::to_string(i % 7) +
                "\" w:initials=\"R\"><w:p><w:r><w:t>note " + id + "</w:t></w:r></w:p></w:comment>";
  }
  using namespace ooxmltest;
  return zipOf({
      {"[Content_Types].xml",
       types(override("word/document.xml", mainType) + override("word/comments.xml", wmlType("comments")))},
      {"_rels/.rels", rels(officeDocumentRel())},
      {"word/document.xml", document("<w:p>" + anchors + "</w:p>")},
      {"word/_rels/document.xml.rels", rels(rel("rId1", "comments", "comments.xml"))},
      {"word/comments.xml", std::string("<w:comments ") + wordNamespaces + ">" + comments + "</w:comments>"},
  });
}

// One paragraph of `count` plain runs, with or without its properties first.
Bytes runsParagraph(int count, bool properties) {
  std::string runs;
  for (int i = 0; i < count; ++i)
    runs += "<w:r><w:t xml:space=\"preserve\">word " + std::to_string(i) + " </w:t></w:r>";
  using namespace ooxmltest;
  return zipOf({
      {"[Content_Types].xml", types(override("word/document.xml", mainType))},
      {"_rels/.rels", rels(officeDocumentRel())},
      {"word/document.xml",
       document("<w:p>" + std::string(properties ? "<w:pPr><w:jc w:val=\"left\"/></w:pPr>" : "") + runs + "</w:p>")},
  });
}

// Paragraphs whose marks were deleted as a tracked change, so that accepting joins each to the next:
// `count` short paragraphs, and one paragraph of `count` runs.
Bytes deletedMarks(int count, bool longParagraph) {
  const std::string mark =
      "<w:pPr><w:rPr><w:del w:id=\"1\" w:author=\"Reviewer\" w:date=\"2024-01-01T00:00:00Z\"/></w:rPr></w:pPr>";
  std::string body;
  if (longParagraph) {
    body = "<w:p>" + mark;
    for (int i = 0; i < count; ++i) body += "<w:r><w:t>run " + std::to_string(i) + "</w:t></w:r>";
    body += "</w:p><w:p><w:r><w:t>next</w:t></w:r></w:p>";
  } else {
    for (int i = 0; i < count; ++i)
      body += "<w:p>" + mark + "<w:r><w:t>line " + std::to_string(i) + "</w:t></w:r></w:p>";
    body += "<w:p><w:r><w:t>last</w:t></w:r></w:p>";
  }
  using namespace ooxmltest;
  return zipOf({
      {"[Content_Types].xml", types(override("word/document.xml", mainType))},
      {"_rels/.rels", rels(officeDocumentRel())},
      {"word/document.xml", document(body)},
  });
}

// `count` fields that name the author, each inside the one before, none separated.
Bytes nestedFields(int count) {
  std::string body = "<w:p>";
  for (int i = 0; i < count; ++i)
    body += "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>AUTHOR</w:instrText></w:r>";
  body += "<w:r><w:t>x</w:t></w:r>";
  for (int i = 0; i < count; ++i) body += "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
  body += "</w:p>";
  using namespace ooxmltest;
  return zipOf({
      {"[Content_Types].xml", types(override("word/document.xml", mainType))},
      {"_rels/.rels", rels(officeDocumentRel())},
      {"word/document.xml", document(body)},
  });
}

// An OpenDocument text of one paragraph with `count` tracked insertions and `count` deletions.
Bytes trackedText(int count) {
  std::string regions, paragraph;
  for (int i = 0; i < count; ++i) {
    const std::string in = "i" + std::to_string(i), out = "d" + std::to_string(i);
    const std::string info = "<office:change-info><dc:creator>Reviewer</dc:creator></office:change-info>";
    regions += "<text:changed-region text:id=\"" + in + "\"><text:insertion>" + info +
               "</text:insertion></text:changed-region><text:changed-region text:id=\"" + out + "\"><text:deletion>" +
               info + "<text:p>gone " + out + "</text:p></text:deletion></text:changed-region>";
    paragraph += "kept <text:change-start text:change-id=\"" + in + "\"/>added<text:change-end text:change-id=\"" + in +
                 "\"/> <text:change text:change-id=\"" + out + "\"/>";
  }
  const std::string body = "<office:text><text:tracked-changes>" + regions + "</text:tracked-changes><text:p>" +
                           paragraph + "</text:p></office:text>";
  return odftest::package(odftest::odtType, {{"content.xml", odftest::content(body)}});
}

// A sheet whose columns are hidden one in two, and one row of a cell repeated over all of them:
// clearing the hidden cells splits that cell into one piece a column.
Bytes stripedSheet(int count) {
  std::string columns;
  for (int i = 0; i < count; ++i) columns += "<table:table-column/><table:table-column table:visibility=\"collapse\"/>";
  const std::string body = "<office:spreadsheet><table:table table:name=\"S\">" + columns +
                           "<table:table-row><table:table-cell table:number-columns-repeated=\"" +
                           std::to_string(2 * count) +
                           "\" office:value-type=\"string\"><text:p>kept or cleared</text:p></table:table-cell>"
                           "</table:table-row></table:table></office:spreadsheet>";
  return odftest::package(odftest::odsType, {{"content.xml", odftest::content(body)}});
}

// A document holding `count` custom XML parts, each with its properties part: cleaning removes
// them all, and with each what points at it.
Bytes customParts(int count) {
  using namespace ooxmltest;
  std::string overrides = override("word/document.xml", mainType), links = rel("rId1", "styles", "styles.xml");
  std::vector<std::pair<std::string, std::string>> items;
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    overrides += override("customXml/itemProps" + n + ".xml",
                          "application/vnd.openxmlformats-officedocument.customXmlProperties+xml");
    links += rel("rIdC" + n, "customXml", "../customXml/item" + n + ".xml");
    items.push_back({"customXml/item" + n + ".xml", "<data>value " + n + "</data>"});
    items.push_back(
        {"customXml/_rels/item" + n + ".xml.rels", rels(rel("rId1", "customXmlProps", "itemProps" + n + ".xml"))});
    items.push_back({"customXml/itemProps" + n + ".xml",
                     "<ds:datastoreItem ds:itemID=\"{" + n +
                         "}\" xmlns:ds=\"http://schemas.openxmlformats.org/officeDocument/2006/customXml\"/>"});
  }
  std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml", types(overrides + override("word/styles.xml", wmlType("styles")))},
      {"_rels/.rels", rels(officeDocumentRel())},
      {"word/document.xml", document("<w:p><w:r><w:t>text</w:t></w:r></w:p>")},
      {"word/_rels/document.xml.rels", rels(links)},
      {"word/styles.xml", std::string("<w:styles ") + wordNamespaces + "/>"},
  };
  parts.insert(parts.end(), items.begin(), items.end());
  return zipOf(parts);
}

CleanChoices choices() {
  CleanChoices c;
  c.invisibleContent = CleanChoices::Invisible::remove;
  return c;
}

// The steps one operation takes over the trees.
std::uint64_t stepsOf(const std::function<void()>& operation) {
  const std::uint64_t before = WorkBudget::steps();
  operation();
  return WorkBudget::steps() - before;
}

struct Operation {
  const char* name;
  std::function<void(const Bytes&)> run;
};

const std::vector<Operation>& operations() {
  static const std::vector<Operation> all = {
      {"inspect", [](const Bytes& b) { Inspector::inspect(ooxmltest::openPackage(b), std::nullopt); }},
      {"clean", [](const Bytes& b) { Cleaner::clean(ooxmltest::openPackage(b), choices()); }},
      {"visible text",
       [](const Bytes& b) { VisibleContent::word(ooxmltest::openPackage(b), VisibleContent::Resolution::none); }},
      {"verify",
       [](const Bytes& b) {
         const Bytes cleaned = Cleaner::clean(ooxmltest::openPackage(b), choices()).data;
         const Verification v = Verifier::verifyClean(cleaned, b, choices());
         EXPECT_NE(v.result, Verification::Result::failed) << v.checks.size();
       }},
  };
  return all;
}

struct Input {
  const char* name;
  std::function<Bytes(int)> make;
};

}  // namespace

TEST(WorkGrowth, DoublingAParagraphAtMostDoublesTheWork) {
  const std::vector<Input> inputs = {
      {"comments in a paragraph without properties", commentedParagraph},
      {"plain runs in a paragraph without properties", [](int n) { return runsParagraph(n, false); }},
      {"plain runs after the paragraph's properties", [](int n) { return runsParagraph(n, true); }},
  };
  for (const Input& input : inputs) {
    const Bytes one = input.make(1500), two = input.make(3000);
    for (const Operation& operation : operations()) {
      SCOPED_TRACE(std::string(input.name) + ", " + operation.name);
      const std::uint64_t a = stepsOf([&] { operation.run(one); });
      const std::uint64_t b = stepsOf([&] { operation.run(two); });
      EXPECT_GT(a, 0u);
      // Linear work doubles (a little less: fixed costs); quadratic work quadruples.
      EXPECT_LE(b, a * 5 / 2) << a << " steps, then " << b;
    }
  }
}

TEST(WorkGrowth, ABudgetRefusesTheStepPastItAndEveryStepAfter) {
  const XMLDocument doc = ooxmltest::wordBody(std::string(1000, ' ') + "<w:p/><w:p/><w:p/><w:p/>");
  const XMLElement root = *doc.rootElement();
  {
    WorkBudget budget(3);
    EXPECT_TRUE(budget.governs());
    EXPECT_THROW(root.descendants(), WorkBudgetExceeded);
    // A refusal caught on the way is not forgotten.
    EXPECT_TRUE(budget.exceeded());
    EXPECT_THROW(root.descendants(ooxml::wordNS, "p"), WorkBudgetExceeded);
    EXPECT_THROW(budget.check(), WorkBudgetExceeded);
    {
      WorkBudget inner(1000000);
      EXPECT_FALSE(inner.governs());
      EXPECT_THROW(root.descendants(), WorkBudgetExceeded);
    }
  }
  // Without a budget the same walk goes through, and still counts.
  const std::uint64_t before = WorkBudget::steps();
  EXPECT_EQ(root.descendants().size(), 5u);  // the body and its paragraphs
  EXPECT_GE(WorkBudget::steps() - before, 5u);
}

TEST(WorkGrowth, AnOperationPastItsBudgetIsRefusedWithItsOwnMessage) {
  const XMLDocument doc = ooxmltest::wordBody("<w:p/><w:p/><w:p/>");
  const XMLElement root = *doc.rootElement();
  // Whatever the body makes of the refusal on the way, the operation ends with it.
  auto swallowing = [&] {
    for (int i = 0; i < 100; ++i) {
      try {
        (void)root.descendants();
      } catch (...) {}
    }
    return 1;
  };
  try {
    OperationBudget::within(50, swallowing);
    FAIL() << "not refused";
  } catch (const UnsupportedFormat& refusal) {
    EXPECT_EQ(refusal.kind(), UnsupportedFormat::Case::tooComplex);
    EXPECT_EQ(refusal.description(),
              "This file would take far longer to go through than any Word, Excel or LibreOffice document of its "
              "size, so Calverin stopped and did not open it.");
  }
  // The budget grows with the package: the same body fits the budget of a larger one.
  EXPECT_EQ(OperationBudget::run(std::uint64_t{1} << 20, [&] { return root.descendants().size(); }), 4u);
  EXPECT_EQ(OperationBudget::steps(1000), OperationBudget::base + 1000 * OperationBudget::perByte);
}

TEST(WorkGrowth, CleaningManyTrackedChangesAndFieldsGrowsWithTheirNumber) {
  CleanChoices accept = choices(), reject = choices();
  accept.trackedChanges = CleanChoices::TrackedChanges::acceptAll;
  reject.trackedChanges = CleanChoices::TrackedChanges::rejectAll;
  CleanChoices cleared = choices();
  cleared.hiddenRowsAndColumns = CleanChoices::HiddenCells::clear;
  const std::vector<std::pair<Input, CleanChoices>> inputs = {
      {{"paragraph marks deleted in many paragraphs", [](int n) { return deletedMarks(n, false); }}, accept},
      {{"a deleted paragraph mark before many runs", [](int n) { return deletedMarks(n, true); }}, accept},
      {{"insertions and deletions rejected in one paragraph", trackedText}, reject},
      {{"fields nested many deep", nestedFields}, choices()},
      {{"a repeated cell split at hidden columns", stripedSheet}, cleared},
      {{"many custom XML parts removed", customParts}, choices()},
  };
  for (const auto& [input, answers] : inputs) {
    SCOPED_TRACE(input.name);
    const Bytes one = input.make(1000), two = input.make(2000);
    auto cleaning = [&answers](const Bytes& b) {
      const OfficePackage package = OfficePackage::read(b, ZipArchive::Limits{});
      return stepsOf([&] { (void)Cleaner::clean(package, answers); });
    };
    const std::uint64_t a = cleaning(one), b = cleaning(two);
    EXPECT_GT(a, 0u);
    EXPECT_LE(b, a * 5 / 2) << a << " steps, then " << b;
  }
}

// The text of each tracked insertion, even where insertions overlap, and a document whose many
// insertions stay open over all its text is refused by the budget instead of making that text
// once for each of them.
TEST(WorkGrowth, InsertedTextOfOverlappingChangesAndTheBudgetOnManyOpenOnes) {
  const std::string head = "<office:text><text:tracked-changes/><text:p>";
  const auto body = [&](const std::string& paragraph) {
    return odftest::content(head + paragraph + "</text:p></office:text>");
  };
  const XMLDocument overlapping =
      ooxmltest::parseXML(body("a<text:change-start text:change-id=\"x\"/>b<text:change-start text:change-id=\"y\"/>c"
                               "<text:change-end text:change-id=\"x\"/>d<text:change-start text:change-id=\"x\"/>e"
                               "<text:change-end text:change-id=\"x\"/>f"));
  const auto inserted = ODF::insertedText(*overlapping.rootElement());
  EXPECT_EQ(inserted, (std::map<std::string, std::string>{{"x", "bce"}, {"y", "cdef"}}));

  const int count = 6000;
  std::string paragraph;
  for (int i = 0; i < count; ++i) paragraph += "<text:change-start text:change-id=\"c" + std::to_string(i) + "\"/>";
  for (int i = 0; i < count; ++i) paragraph += "<text:span>word " + std::to_string(i) + "</text:span>";
  const std::string regions =
      "<text:changed-region text:id=\"c0\"><text:insertion><office:change-info><dc:creator>R</dc:creator>"
      "</office:change-info></text:insertion></text:changed-region>";
  const Bytes hostile = odftest::package(
      odftest::odtType,
      {{"content.xml", odftest::content("<office:text><text:tracked-changes>" + regions +
                                        "</text:tracked-changes><text:p>" + paragraph + "</text:p></office:text>")}});
  try {
    (void)Inspector::inspect(OfficePackage::read(hostile, ZipArchive::Limits{}), std::nullopt);
    FAIL() << "not refused";
  } catch (const UnsupportedFormat& refusal) {
    EXPECT_EQ(refusal.kind(), UnsupportedFormat::Case::tooComplex);
  }
}
