// Pseudonymising whole packages: numeric identifiers, the format dispatch and
// its refusals, comments and processing instructions removed in both
// directions, the same walk restoring real values, and real files from the
// corpus coming out as sound packages.

#include "ExcelTestSupport.h"
#include "ODFTestSupport.h"
#include "OoxmlTestSupport.h"

#include "duzadezi/Package/UnsupportedFormat.h"
#include "duzadezi/Pseudonymize.h"
#include "Pseudonymize/Pseudonymizer.h"
#include "duzadezi/Verify.h"
#include "duzadezi/Zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unordered_set>

using namespace duzadezi;

namespace {

using Bytes = std::vector<std::uint8_t>;

OfficePackage open(const Bytes& data) { return OfficePackage::read(data, ZipArchive::Limits{}); }

// An absent part reads as an empty string, so a search for expected text fails with npos instead
// of dereferencing an empty optional.
std::string partOf(const Bytes& packageBytes, const std::string& part) {
  const auto package = open(packageBytes);
  const auto data = package.data(part);
  return data ? std::string(data->begin(), data->end()) : std::string();
}

// A1, B1 and D1 have no t attribute, which makes them numeric cells. C1 is inline text whose
// "12-345" has the same digits as A1 but with a hyphen.
Bytes numbersWorkbook() {
  exceltest::Book book;
  book.sheets = {
      "<sheetData><row r=\"1\"><c r=\"A1\"><v>12345</v></c><c r=\"B1\"><v>4711</v></c>"
      "<c r=\"C1\" t=\"inlineStr\"><is><t>ref 12-345</t></is></c><c r=\"D1\"><v>12345</v></c></row>"
      "</sheetData>"};
  return book.build();
}

// A rewriter that finds nothing: every part the walk reaches stays as it is.
class Nothing final : public TextRewriter {
public:
  std::vector<TextMatch> matches(const icu::UnicodeString&) const override { return {}; }
};

}  // namespace

// Placeholders are numbered per category in the order of adding: 4711 becomes ACCOUNT-1 and 12345
// becomes ID-1. The later ID entity for 4711 would be ID-2, but B1 must show (ACCOUNT-1) because
// the earlier pair holds those digits.
TEST(Pseudonymizer, NumericIdentifiersComeFromDigitOnlyValuesFirstPairFirst) {
  Mapping mapping;
  mapping.add("ACCOUNT", {"4711"});
  mapping.add("ID", {"12345"});
  mapping.add("ID", {"4711"});  // a second entity with the same digits: the first pair keeps them
  mapping.add("REF", {"12-345"});
  const auto result = Pseudonymizer::pseudonymize(open(numbersWorkbook()), mapping);
  // two numeric cells of 12345, one of 4711, the text 12-345
  EXPECT_EQ(result.replacements, 4);
  const std::string sheet = partOf(result.data, "xl/worksheets/sheet1.xml");
  // A placeholder is not a number, so the cell has to change its type to inlineStr and move the
  // text from v to is/t. Left numeric, the cell would hold text where a number is required.
  EXPECT_NE(sheet.find("<c r=\"A1\" t=\"inlineStr\"><is><t>(ID-1)</t></is></c>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<c r=\"B1\" t=\"inlineStr\"><is><t>(ACCOUNT-1)</t></is></c>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<t>ref (REF-1)</t>"), std::string::npos) << sheet;

  // The hyphen makes 12-345 no number: the number 12345 stays a number under that mapping.
  Mapping hyphen;
  hyphen.add("REF", {"12-345"});
  const auto kept = Pseudonymizer::pseudonymize(open(numbersWorkbook()), hyphen);
  // The one replacement is the text in C1. If the hyphen were dropped when the table of numbers is
  // built, A1 and D1 would be replaced too and the count would be 3.
  EXPECT_EQ(kept.replacements, 1);
  EXPECT_NE(partOf(kept.data, "xl/worksheets/sheet1.xml").find("<c r=\"A1\"><v>12345</v></c>"), std::string::npos);

  // An OpenDocument float cell follows the same table.
  const std::string body =
      "<office:spreadsheet><table:table table:name=\"T\"><table:table-row><table:table-cell "
      "office:value-type=\"float\" office:value=\"4711\"><text:p>4711</text:p></table:table-cell>"
      "</table:table-row></table:table></office:spreadsheet>";
  const auto ods = Pseudonymizer::pseudonymize(
      open(odftest::package(odftest::odsType, {{"content.xml", odftest::content(body)}})), mapping);
  // The expected text closes the tag straight after the value type, so an office:value attribute
  // still standing there with 4711 in it would fail the match.
  EXPECT_NE(partOf(ods.data, "content.xml").find("office:value-type=\"string\"><text:p>(ACCOUNT-1)</text:p>"),
            std::string::npos);
}

// The iWork package is put together by hand with its format set directly, so the refusal depends
// on that field and not on reading a real file. Both entry points, pseudonymize and rewrite, have
// to refuse it.
TEST(Pseudonymizer, DispatchRefusesIWorkAndCountsNoSheetsForWord) {
  Mapping mapping;
  mapping.add("PERSON", {"Smith"});
  OfficePackage iwork;
  iwork.format = DocumentFormat::iwork;
  iwork.set("Index/Document.iwa", Bytes{1, 2, 3});
  try {
    Pseudonymizer::pseudonymize(iwork, mapping);
    FAIL() << "expected a refusal";
  } catch (const UnsupportedFormat& failure) {
    EXPECT_EQ(failure.kind(), UnsupportedFormat::Case::iWork);
    // The escaped bytes are the UTF-8 form of the small triangle U+25B8 between menu names. The
    // space after each escape also ends it, since a hex escape takes in every hex digit that
    // follows.
    EXPECT_STREQ(failure.what(),
                 "Pages, Numbers and Keynote files can't be cleaned. In Pages or Numbers, choose File \xE2\x96\xB8 "
                 "Export To \xE2\x96\xB8 Word or Excel, then clean that file. Keynote presentations aren't "
                 "supported yet.");
  }
  // The rewriter matches nothing, so the refusal cannot depend on there being something to
  // replace.
  EXPECT_THROW(Pseudonymizer::rewrite(iwork, Nothing(), {}), UnsupportedFormat);

  const auto word = Pseudonymizer::pseudonymize(
      ooxmltest::packageOf(
          {{"[Content_Types].xml", ooxmltest::types(ooxmltest::override("word/document.xml", ooxmltest::mainType))},
           {"_rels/.rels", ooxmltest::rels(ooxmltest::officeDocumentRel())},
           {"word/document.xml", ooxmltest::document("<w:p><w:r><w:t>Smith</w:t></w:r></w:p>")}}),
      mapping);
  EXPECT_EQ(word.replacements, 1);
  EXPECT_EQ(word.renamedSheets, 0);
}

TEST(Pseudonymizer, FailureMessageAndIdentity) {
  const Pseudonymizer::Failure failure(Pseudonymizer::Failure::Case::mappingTooLarge);
  EXPECT_EQ(failure.description(),
            "This project has more values than one search can hold, so nothing was "
            "pseudonymised. Split its values into smaller projects.");
  EXPECT_STREQ(failure.what(), failure.description().c_str());
  EXPECT_EQ(failure, Pseudonymizer::Failure(Pseudonymizer::Failure::Case::mappingTooLarge));
  // Needs both a std::hash specialisation and operator== for Failure. Equal failures must hash
  // alike, so inserting the same one twice leaves one element.
  std::unordered_set<Pseudonymizer::Failure> seen{failure, failure};
  EXPECT_EQ(seen.size(), 1u);
}

// "Smith" stands only inside comments and a processing instruction. It must therefore disappear by
// removal and not by replacement, which is why the count stays 0 while the name is gone. The
// customXml part shows that the removal reaches beyond the main document.
TEST(Pseudonymizer, CommentsAndInstructionsGoFromEveryPartInBothDirections) {
  const auto package = ooxmltest::packageOf({
      {"[Content_Types].xml", ooxmltest::types(ooxmltest::override("word/document.xml", ooxmltest::mainType))},
      {"_rels/.rels", ooxmltest::rels(ooxmltest::officeDocumentRel())},
      {"word/document.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- drafted by Smith -->" +
                                ooxmltest::document("<w:p><w:r><w:t>Hello</w:t></w:r></w:p>")},
      {"customXml/item1.xml", "<?xml version=\"1.0\"?><?review by=\"Smith\"?><data><!--Smith--><v>1</v></data>"},
  });
  Mapping mapping;
  mapping.add("PERSON", {"Smith"});
  for (const bool restoring : {false, true}) {
    // The package holds no placeholders, so the restoring pass has nothing to put back and its
    // count is 0 as well. Both passes start from the same unchanged package.
    const auto result = restoring ? Pseudonymizer::rewrite(package, Restorer::Rewriter(mapping), {})
                                  : Pseudonymizer::pseudonymize(package, mapping);
    EXPECT_EQ(result.replacements, 0) << restoring;
    for (const char* part : {"word/document.xml", "customXml/item1.xml"}) {
      const std::string out = partOf(result.data, part);
      EXPECT_EQ(out.find("<!--"), std::string::npos) << part << ": " << out;
      EXPECT_EQ(out.find("<?review"), std::string::npos) << part << ": " << out;
      EXPECT_EQ(out.find("Smith"), std::string::npos) << part << ": " << out;
    }
    // Only the comment beside it goes; the element content of the part has to survive.
    EXPECT_NE(partOf(result.data, "customXml/item1.xml").find("<v>1</v>"), std::string::npos);
  }
}

// A sheet name is also an address: formulas in other sheets refer to it. Renaming "John Smith" to
// "(PERSON-1)" must change the quoted name in the second sheet's formula too, or the reference
// would point at no sheet. The way back must undo both.
TEST(Pseudonymizer, TheSameWalkRestoresRealValues) {
  exceltest::Book book;
  book.workbookBody =
      "<sheets><sheet name=\"John Smith\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Sum\" "
      "sheetId=\"2\" r:id=\"rId2\"/></sheets>";
  book.sheets = {
      "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Dear John Smith</t></is></c></row></sheetData>",
      "<sheetData><row r=\"1\"><c r=\"A1\"><f>'John Smith'!B2+1</f><v>1</v></c></row></sheetData>"};
  Mapping mapping;
  mapping.add("PERSON", {"John Smith"});
  const auto original = book.build();
  const auto pseudonymised = Pseudonymizer::pseudonymize(open(original), mapping);
  EXPECT_EQ(pseudonymised.renamedSheets, 1);
  EXPECT_NE(partOf(pseudonymised.data, "xl/worksheets/sheet2.xml").find("<f>'(PERSON-1)'!B2+1</f>"), std::string::npos);

  // Built from the same mapping but working the other way, from placeholder to real value. Handing
  // it to rewrite is all that turns the walk round.
  const Restorer::Rewriter restorer(mapping);
  const auto restored = Pseudonymizer::rewrite(open(pseudonymised.data), restorer, {});
  EXPECT_EQ(restored.renamedSheets, 1);
  // The name comes back in three places, namely the sheet's name, the cell text and the formula,
  // yet the count is 2. Not every changed place adds to it.
  EXPECT_EQ(restored.replacements, 2);
  EXPECT_NE(partOf(restored.data, "xl/workbook.xml").find("name=\"John Smith\""), std::string::npos);
  EXPECT_NE(partOf(restored.data, "xl/worksheets/sheet1.xml").find("<t>Dear John Smith</t>"), std::string::npos);
  EXPECT_NE(partOf(restored.data, "xl/worksheets/sheet2.xml").find("<f>'John Smith'!B2+1</f>"), std::string::npos);

  // The same for an OpenDocument table, its formulas and its view settings.
  const std::string body =
      "<office:spreadsheet><table:table table:name=\"John Smith\"/><table:table table:name=\"Sum\"><table:table-row>"
      "<table:table-cell table:formula=\"of:=['John Smith'.A1]+1\" office:value-type=\"float\" office:value=\"1\"/>"
      "</table:table-row></table:table></office:spreadsheet>";
  const auto ods = Pseudonymizer::pseudonymize(
      open(odftest::package(odftest::odsType, {{"content.xml", odftest::content(body)}})), mapping);
  EXPECT_NE(partOf(ods.data, "content.xml").find("of:=['(PERSON-1)'.A1]+1"), std::string::npos);
  const auto back = Pseudonymizer::rewrite(open(ods.data), restorer, {});
  EXPECT_EQ(back.renamedSheets, 1);
  const std::string content = partOf(back.data, "content.xml");
  EXPECT_NE(content.find("table:name=\"John Smith\""), std::string::npos) << content;
  EXPECT_NE(content.find("of:=['John Smith'.A1]+1"), std::string::npos) << content;
}

// All the spellings in one entity share a placeholder, so this test does not look at which
// placeholder appears, only that the value has gone from the part where it stood. The cases cover
// Word, OpenDocument text and Excel, in body text as well as in document properties.
TEST(Pseudonymizer, CorpusFilesComeOutSoundWithTheirValuesReplaced) {
  Mapping mapping;
  mapping.add("PERSON", {"Julien Voisin", "jvoisin", "Alex Marchant", "Jane Doe"});
  mapping.add("TERM", {"text document", "Hello World"});
  struct Case {
    const char* file;
    const char* part;   // where the main text stands
    const char* value;  // a value the file holds there
  };
  for (const Case& c :
       {Case{"dirty.docx", "word/document.xml", "text document"},
        Case{"comment.docx", "docProps/core.xml", "Alex Marchant"},
        Case{"revision.docx", "word/document.xml", "text document"},
        Case{"embedded.docx", "word/document.xml", "text document"}, Case{"dirty.odt", "content.xml", "Hello World"},
        Case{"revision.odt", "meta.xml", "jvoisin"}, Case{"dangling_rels.xlsx", "docProps/core.xml", "Jane Doe"}}) {
    const auto path = std::filesystem::path(CALVERIN_CORPORA_DIR) / "office-mat2" / c.file;
    // GTEST_SKIP returns from the whole test, so the first missing file also ends the cases after
    // it.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus missing";
    const auto input = packagetest::readFile(path);
    // Without this check, a value that was never in the part would make the later test for its
    // absence pass for nothing.
    ASSERT_NE(partOf(input, c.part).find(c.value), std::string::npos) << c.file;
    const auto result = Pseudonymizer::pseudonymize(open(input), mapping);
    EXPECT_GT(result.replacements, 0) << c.file;
    EXPECT_EQ(partOf(result.data, c.part).find(c.value), std::string::npos) << c.file;
    // Nothing the rewrite did may make the package less sound than it was.
    const auto before = Verifier::structure(input);
    // Problems the input already had are allowed, as corpus files may be unsound to begin with.
    // Each problem in the output must equal one found in the input, and fewer problems are fine.
    for (const auto& problem : Verifier::structure(result.data))
      EXPECT_NE(std::find(before.begin(), before.end(), problem), before.end()) << c.file << ": " << problem;
  }
}

// Two things are wrong at once, the mapping and the part, and the kind of exception tells which
// was met first.
TEST(Pseudonymizer, MappingBeyondOneSearchFailsBeforeAnyPartIsRead) {
  // One spelling longer than the search engine's literal limit (2^24 units).
  Mapping mapping;
  // The inner parentheses matter: + binds tighter than <<, so without them the length would be
  // 2^40 instead of 2^24 + 16, which is 16,777,232.
  mapping.add("TERM", {std::string((std::size_t{1} << 24) + 16, 'a')});
  // A package whose only part would fail if it were read.
  auto package = ooxmltest::packageOf(
      {{"[Content_Types].xml", ooxmltest::types(ooxmltest::override("word/document.xml", ooxmltest::mainType))},
       {"_rels/.rels", ooxmltest::rels(ooxmltest::officeDocumentRel())},
       {"word/document.xml", ooxmltest::document("")}});
  package.set("word/document.xml",
              Bytes{'<', '!', 'D', 'O', 'C', 'T', 'Y', 'P', 'E', ' ', 'x', '>', '<', 'x', '/', '>'});
  // Only Pseudonymizer::Failure is caught. An error from parsing the DOCTYPE would be another
  // type, escape the handler and fail the test.
  try {
    Pseudonymizer::pseudonymize(package, mapping);
    FAIL() << "expected a refusal";
  } catch (const Pseudonymizer::Failure& failure) {
    EXPECT_EQ(failure, Pseudonymizer::Failure(Pseudonymizer::Failure::Case::mappingTooLarge));
    EXPECT_EQ(failure.description(),
              "This project has more values than one search can hold, so nothing was "
              "pseudonymised. Split its values into smaller projects.");
  }
}

// The stop is requested before the call, so the token is already set on entry and the test needs
// no second thread or timing. Opening the workbook takes no token, so the exception has to come
// from pseudonymize, which throws instead of returning a half-finished package.
TEST(Pseudonymizer, CancelledTaskStopsAtTheFirstPartRead) {
  Mapping mapping;
  mapping.add("PERSON", {"Smith"});
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(Pseudonymizer::pseudonymize(open(numbersWorkbook()), mapping, stop.get_token()), CancellationError);
}
