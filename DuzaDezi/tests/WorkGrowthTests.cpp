// The work of inspecting, cleaning and verifying grows with the package, not with its square: the
// steps taken over the trees are counted for inputs of one size and of twice that size. And what
// would still take out of all proportion is refused under the operation's budget.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "ExcelTestSupport.h"
#include "ODFTestSupport.h"
#include "OoxmlTestSupport.h"
#include "duzadezi/Clean.h"
#include "duzadezi/Detect.h"
#include "duzadezi/Export.h"
#include "duzadezi/Formats/ODF/ODF.h"
#include "duzadezi/Formats/OOXML/Charts.h"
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

// A workbook of `count` sheets, each with its comments and printer settings, and, when `hidden`,
// every other sheet hidden: cleaning removes the comments, the settings and the hidden sheets, and
// with each what points at it.
Bytes sheetsWithCarriers(int count, bool hidden) {
  using exceltest::rt;
  exceltest::Book book;
  book.workbookBody = "<sheets>";
  book.sheets.clear();
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    book.workbookBody += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\"" +
                         (hidden && i % 2 == 0 ? " state=\"hidden\"" : "") + " r:id=\"rId" + n + "\"/>";
    book.sheets.push_back("<sheetData><row r=\"1\"><c r=\"A1\"><v>" + n + "</v></c></row></sheetData>");
    book.extra.push_back({"xl/worksheets/_rels/sheet" + n + ".xml.rels",
                          exceltest::rels({{"c" + n, std::string(rt) + "comments", "../comments" + n + ".xml"},
                                           {"p" + n, std::string(rt) + "printerSettings",
                                            "../printerSettings/printerSettings" + n + ".bin"}})});
    book.extra.push_back({"xl/comments" + n + ".xml",
                          std::string("<comments xmlns=\"") + exceltest::mainNS +
                              "\"><authors><author>Reviewer</author></authors><commentList><comment ref=\"A1\" "
                              "authorId=\"0\"><text><r><t>note " +
                              n + "</t></r></text></comment></commentList></comments>"});
    book.extra.push_back({"xl/printerSettings/printerSettings" + n + ".bin", "settings " + n});
    book.overrides.push_back("/xl/comments" + n +
                             ".xml|application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml");
    book.overrides.push_back("/xl/worksheets/sheet" + n +
                             ".xml|application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
  }
  book.workbookBody += "</sheets>";
  return book.build();
}

// A document of `count` parts of a type no rule knows, each named in the main part's relationships
// and referred to from its text, or, when `referred` is false, parts nothing refers to.
Bytes strangeParts(int count, bool referred) {
  using namespace ooxmltest;
  std::string overrides = override("word/document.xml", mainType), links, body;
  std::vector<std::pair<std::string, std::string>> items;
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    overrides += override("word/extra" + n + ".xml", "application/vnd.example.unknown+xml");
    if (referred) {
      links += rel("rIdX" + n, "http://example.com/relationships/extra", "extra" + n + ".xml");
      body += "<w:p><w:r><w:t>text " + n + "</w:t></w:r><w:hyperlink r:id=\"rIdX" + n +
              "\"><w:r><w:t>link</w:t></w:r></w:hyperlink></w:p>";
    } else {
      body += "<w:p><w:r><w:t>text " + n + "</w:t></w:r></w:p>";
    }
    items.push_back({"word/extra" + n + ".xml", "<extra>value " + n + "</extra>"});
  }
  std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml", types(overrides)},
      {"_rels/.rels", rels(officeDocumentRel())},
      {"word/document.xml", document(body)},
      {"word/_rels/document.xml.rels", rels(links)},
  };
  parts.insert(parts.end(), items.begin(), items.end());
  return zipOf(parts);
}

// A document of `count` embedded objects, each in a paragraph of its own with its own part.
Bytes embeddedObjects(int count) {
  using namespace ooxmltest;
  std::string links, body;
  std::vector<std::pair<std::string, std::string>> items;
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    links += rel("rIdO" + n, "oleObject", "embeddings/object" + n + ".bin");
    body += "<w:p><w:r><w:t>object " + n + "</w:t></w:r><w:r><w:object><o:OLEObject ProgID=\"Package\" r:id=\"rIdO" +
            n + "\"/></w:object></w:r></w:p>";
    items.push_back({"word/embeddings/object" + n + ".bin", "object bytes " + n});
  }
  std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml",
       types("<Default Extension=\"bin\" ContentType=\"application/vnd.openxmlformats-officedocument.oleObject\"/>" +
             override("word/document.xml", mainType))},
      {"_rels/.rels", rels(officeDocumentRel())},
      {"word/document.xml", document(body)},
      {"word/_rels/document.xml.rels", rels(links)},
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

// Parts removed one after another, each with what points at it: the work grows with their number,
// whether they are a workbook's comments and hidden sheets, parts of types no rule knows, parts
// nothing refers to or embedded objects.
TEST(WorkGrowth, RemovingManyPartsGrowsWithTheirNumber) {
  CleanChoices sheets = choices();
  sheets.hiddenSheets = CleanChoices::HiddenSheets::remove;
  sheets.hiddenRowsAndColumns = CleanChoices::HiddenCells::keep;
  const std::vector<std::pair<Input, CleanChoices>> inputs = {
      {{"sheets' comments and printer settings", [](int n) { return sheetsWithCarriers(n, false); }}, sheets},
      {{"hidden sheets with their comments", [](int n) { return sheetsWithCarriers(n, true); }}, sheets},
      {{"parts of a type no rule knows", [](int n) { return strangeParts(n, true); }}, choices()},
      {{"parts nothing refers to", [](int n) { return strangeParts(n, false); }}, choices()},
      {{"embedded objects", embeddedObjects}, choices()},
  };
  for (const auto& [input, answers] : inputs) {
    SCOPED_TRACE(input.name);
    const Bytes one = input.make(500), two = input.make(1000);
    auto cleaning = [&answers](const Bytes& b) {
      const OfficePackage package = OfficePackage::read(b, ZipArchive::Limits{});
      Cleaner::Result result;
      const std::uint64_t steps = stepsOf([&] { result = Cleaner::clean(package, answers); });
      // What was to go went.
      const OfficePackage cleaned = OfficePackage::read(result.data, ZipArchive::Limits{});
      for (const std::string& name : cleaned.partNames) {
        EXPECT_EQ(name.find("comments"), std::string::npos) << name;
        EXPECT_EQ(name.find("printerSettings"), std::string::npos) << name;
        EXPECT_EQ(name.find("extra"), std::string::npos) << name;
        EXPECT_EQ(name.find("embeddings"), std::string::npos) << name;
      }
      return steps;
    };
    const std::uint64_t a = cleaning(one), b = cleaning(two);
    EXPECT_GT(a, 0u);
    EXPECT_LE(b, a * 5 / 2) << a << " steps, then " << b;
  }
}

// Dropping the parts of a package one by one, some added again on the way, keeps the package's
// order and costs in proportion to the package, not to its square.
TEST(WorkGrowth, DroppingPartsOneByOneGrowsWithThePackage) {
  const auto dropping = [](int count) {
    OfficePackage package;
    for (int i = 0; i < count; ++i) package.set("part" + std::to_string(i), {});
    return stepsOf([&] {
      for (int i = 0; i < count; i += 2) package.remove("part" + std::to_string(i));
      package.set("part0", {});
      for (int i = 1; i < count; i += 4) package.remove("part" + std::to_string(i));
      EXPECT_EQ(package.partNames.size(), static_cast<std::size_t>(count / 4 + 1));
      EXPECT_EQ(package.partNames.front(), "part3");
      EXPECT_EQ(package.partNames.back(), "part0");
    });
  };
  const std::uint64_t a = dropping(4000), b = dropping(8000);
  EXPECT_GT(a, 0u);
  EXPECT_LE(b, a * 5 / 2) << a << " steps, then " << b;
}

// Child look-ups made for each of many children stay linear: a chart's references side by side
// replaced by their values, and the paragraphs of a table row of many cells without properties
// read with the changes accepted.
TEST(WorkGrowth, LookingUpAParentsChildForEachOfItsChildrenGrowsWithThem) {
  const auto chart = [](int count) {
    std::string refs;
    for (int i = 0; i < count; ++i)
      refs += "<c:strRef><c:f>[1]S!A" + std::to_string(i + 1) +
              "</c:f><c:strCache><c:ptCount val=\"1\"/>"
              "</c:strCache></c:strRef>";
    using namespace ooxmltest;
    return zipOf({
        {"[Content_Types].xml", types(override("xl/charts/chart1.xml", std::string(Charts::contentType)))},
        {"xl/charts/chart1.xml",
         "<c:chartSpace xmlns:c=\"" + std::string(Charts::chartNS) + "\"><c:ser>" + refs + "</c:ser></c:chartSpace>"},
    });
  };
  // The chart's parts alone, as the workbook's cleaning holds them.
  const auto parts = [](const Bytes& b) {
    const ZipArchive archive(b, ZipArchive::Limits{});
    OfficePackage package;
    for (const ZipArchive::Entry& entry : archive.entries()) package.set(entry.name, archive.contents(entry));
    return package;
  };
  const auto row = [](int count) {
    std::string cells;
    for (int i = 0; i < count; ++i)
      cells += "<w:tc><w:p><w:r><w:t>cell " + std::to_string(i) + "</w:t></w:r></w:p></w:tc>";
    using namespace ooxmltest;
    return zipOf({
        {"[Content_Types].xml", types(override("word/document.xml", mainType))},
        {"_rels/.rels", rels(officeDocumentRel())},
        {"word/document.xml", document("<w:tbl><w:tr>" + cells + "</w:tr></w:tbl>")},
    });
  };
  const std::vector<Operation> cases = {
      {"a chart's references replaced by their values",
       [&parts](const Bytes& b) {
         Workspace workspace(parts(b));
         EXPECT_GT(Charts::literalise(workspace, [](const std::string&) { return true; }), 0);
       }},
      {"a row's paragraphs read with the changes accepted",
       [](const Bytes& b) {
         (void)VisibleContent::word(ooxmltest::openPackage(b), VisibleContent::Resolution::acceptAll);
       }},
  };
  const std::vector<std::function<Bytes(int)>> inputs = {chart, row};
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].name);
    const Bytes one = inputs[k](3000), two = inputs[k](6000);
    const std::uint64_t a = stepsOf([&] { cases[k].run(one); });
    const std::uint64_t b = stepsOf([&] { cases[k].run(two); });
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
