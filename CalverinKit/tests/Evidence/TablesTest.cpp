/*
 * Checks how a redaction report becomes the tables and files that go with a delivery: Bates
 * numbers, grounds, withheld pages, the index, the logs, the Woo inventory and load files, and at
 * the end paths, jobs and size estimates. Most tests build a small report from documents, units
 * and regions, put the stamp, file names or assessments in an EvidenceContext, and compare exact
 * cells. Two things run through the expected values. Bates numbers continue across documents in
 * report order, so they depend on the page counts before them; and the size of a box decides
 * whether a page counts as redacted or withheld.
 */
#include "EvidenceTestSupport.h"

#include <calverin/kit/Evidence/DeliveryTarget.h>
#include <calverin/kit/Evidence/EvidenceJob.h>
#include <calverin/kit/Evidence/EvidenceSheet.h>
#include <calverin/kit/Evidence/LoadFile.h>
#include <calverin/kit/Evidence/ProductionExport.h>
#include <calverin/kit/Evidence/RedactionLog.h>

#include <gtest/gtest.h>

namespace calverin::kit {
namespace {

using testing::document;
using testing::region;
using testing::report;
using testing::unit;

// Boxes are x, y, width and height as fractions of the page. This one covers 0.2 × 0.05, or 1% of
// it: a partial redaction.
const std::vector<double> kBox{0.1, 0.1, 0.2, 0.05};
// Slightly less than the full page, but large enough to count as withholding it.
const std::vector<double> kWhole{0.0, 0.0, 0.99, 0.99};

// Numbering starts at 1 with six digits, so the defaults give "ABC-000001" for the first page.
ProductionStamp stamp(std::string prefix = "ABC", std::string separator = "-") {
  ProductionStamp s;
  s.prefix = std::move(prefix);
  s.start = 1;
  s.digits = 6;
  s.separator = std::move(separator);
  return s;
}

TEST(EvidenceTableTest, NumbersBatesAcrossDocumentsAndSkipsEmptyOnes) {
  EvidenceContext context;
  context.stamp = stamp();
  context.fileNames["a"] = "Redacted/a.pdf";
  // Page counts of 3, 0 and 2: the first document takes numbers 1 to 3, the empty one takes none
  // and leaves no gap, and the last takes 4 and 5.
  const auto r =
      report({document("a", {unit(0), unit(1), unit(2)}), document("empty", {}), document("b", {unit(0), unit(1)})});
  const auto entries = EvidenceTable::documents(r, context);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].firstBates, "ABC-000001");
  EXPECT_EQ(entries[0].lastBates, "ABC-000003");
  EXPECT_FALSE(entries[1].firstBates.has_value());
  EXPECT_EQ(entries[1].pages, 0);
  EXPECT_EQ(entries[2].firstBates, "ABC-000004");
  EXPECT_EQ(entries[2].lastBates, "ABC-000005");
  // The name is the file name from the context, or the document's id when there is none.
  EXPECT_EQ(entries[0].name(), "Redacted/a.pdf");
  EXPECT_EQ(entries[2].name(), "b");
  EXPECT_TRUE(EvidenceTable::documents(report({}), context).empty());
  EXPECT_TRUE(EvidenceTable::grounds(report({})).empty());
}

TEST(EvidenceTableTest, GroundsSortNaturallyWithTheAbsentCodeLast) {
  // Plain text order would put "10" before "5.1.2e" and "9"; comparing the digits as numbers gives
  // 5.1.2e, 9, 10. The two boxes without a code stand first here but form one entry at the end.
  const auto r = report({document("a", {unit(0, {region("x", kBox), region("x", kBox), region("x", kBox, "5.1.2e"),
                                                 region("x", kBox, "10"), region("x", kBox, "9")})})});
  const auto grounds = EvidenceTable::grounds(r);
  ASSERT_EQ(grounds.size(), 4u);
  EXPECT_EQ(grounds[0].code, "5.1.2e");
  EXPECT_EQ(grounds[1].code, "9");
  EXPECT_EQ(grounds[2].code, "10");
  EXPECT_FALSE(grounds[3].code.has_value());
  EXPECT_EQ(grounds[3].boxes, 2);
}

TEST(EvidenceTableTest, BatesRangesCompactWithoutSplittingNumbers) {
  DocumentEntry e;
  e.firstBates = "ABC000123";
  e.lastBates = "ABC000145";
  // Both ends share "ABC0001", but only the letters are dropped. Cutting at the first difference
  // would leave "45", which is no longer a full number.
  EXPECT_EQ(e.compactBatesRange(), "ABC000123\u2013000145");
  EXPECT_EQ(e.batesRange(), "ABC000123\u2013ABC000145");
  e.firstBates = "ABC-000099";
  e.lastBates = "ABC-000100";
  EXPECT_EQ(e.compactBatesRange(), "ABC-000099\u2013000100");
  // A range of one page is written as a single number.
  e.lastBates = e.firstBates;
  EXPECT_EQ(e.compactBatesRange(), "ABC-000099");
  EXPECT_EQ(e.batesRange(), "ABC-000099");
}

TEST(EvidenceTableTest, SuggestionsForLanguageAndPaper) {
  EXPECT_EQ(suggestedEvidenceLanguage("BE", "fr-BE"), EvidenceLanguage::fr);
  // Belgium falls back to Dutch when the user's language is not one that fits, here German.
  // Without a jurisdiction the fallback is English.
  EXPECT_EQ(suggestedEvidenceLanguage("BE", "de"), EvidenceLanguage::nl);
  EXPECT_EQ(suggestedEvidenceLanguage(std::nullopt, "de"), EvidenceLanguage::en);
  EXPECT_EQ(suggestedPaperSize(std::nullopt, "CA"), PaperSize::letter);
  // The jurisdiction decides before the user's region: France gives A4 even in the US. The region
  // counts only when no jurisdiction is set.
  EXPECT_EQ(suggestedPaperSize("FR", "US"), PaperSize::a4);
  EXPECT_EQ(suggestedPaperSize(std::nullopt, ""), PaperSize::a4);
}

TEST(WithheldPagesTest, RecognisesWholePageBoxesOnly) {
  const auto r =
      report({document("a", {unit(0, {region("x", {0, 0, 0.99, 0.97})}),
                             unit(1, {region("x", {0, 0, 0.985, 0.985}, "A"), region("y", kWhole, "B")}),
                             unit(std::nullopt, {region("x", kWhole)}), unit(3, {region("x", {0, 0, 1})})})});
  // With no prefix or separator, a Bates number is just its six digits.
  const ProductionStamp s = stamp("", "");
  const auto pages = ProductionExport::withheldPages(r, &s);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0], (WithheldPage{"a", 2, "000002", "A", "x"}));
  EXPECT_EQ(pages[1].page, 3);  // an image without a page index is numbered by its position
  EXPECT_EQ(pages[1].bates, "000003");
  // The stamp is passed as a pointer; null leaves the number empty but still lists the page.
  EXPECT_FALSE(ProductionExport::withheldPages(r, nullptr)[0].bates.has_value());
}

TEST(RedactionIndexTest, RowsAndSheets) {
  const auto r = report({document("a", {unit(0, {region("x", kBox, "X"), region("x", kBox, "X"), region("x", kBox, "X"),
                                                 region("x", kBox, "X"), region("x", kBox)})}),
                         document("b", {unit(0)})});
  const auto rows = RedactionLog::indexRows(r, {});
  // Five boxes on one page count as one redacted page. The grounds cell counts boxes for each code
  // and names those without one: 4 + 1 = 5.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "a", "", "", "", "1", "1", "0", "5", "X (4); no ground (1)"}));
  // A document without boxes keeps its row.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"2", "b", "", "", "", "1", "0", "0", "0", ""}));
  // The CSV starts with a UTF-8 byte order mark and ends its lines with CRLF.
  EXPECT_TRUE(RedactionLog::indexCSV(r, {}).starts_with(
      "\xEF\xBB\xBFnumber,document,file,first_bates,last_bates,pages,pages_redacted,pages_withheld,boxes,grounds\r\n"));
  const auto sheets = EvidenceSheet::redactionIndex(report({document("b", {unit(0)})}), {}, EvidenceText::english());
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].name, "Redaction index");
  // The second sheet is present even when there are no grounds to list.
  EXPECT_EQ(sheets[1].name, "By ground");
  EXPECT_TRUE(sheets[1].rows.empty());
  EXPECT_THROW(EvidenceSheet("x", {{"a", false, 1}}, {{"1", "2"}}), std::invalid_argument);
}

TEST(RedactionLogTest, CSVRowsCarryPositionsLocaleFree) {
  EvidenceContext context;
  context.stamp = stamp();
  context.fileNames["b"] = "b.pdf";
  // One third has no exact decimal form, so it shows the rounding to five places: 0.33333.
  auto undecided = region("personal_name", {0.25, 0.5, 0.125, 1.0 / 3}, "G");
  // With no decision on the region, the action column holds the "approved" passed to the call.
  undecided.decidedBy.reset();
  undecided.source = RegionSource::textLayer;
  const auto r = report({document("a", {unit(0), unit(1), unit(2)}), document("b", {unit(std::nullopt, {undecided})})});
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a comma locale must not reach the file
  const auto rows = RedactionLog::csvRows(r, context, "approved");
  // The locale belongs to the whole process, so it has to be put back before other tests run.
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_EQ(rows.size(), 1u);
  // The three pages of the first document use up numbers 1 to 3, so this box lands on ABC-000004.
  // An image without a page index counts as page 1 by its position.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"b", "1", "0.25000", "0.50000", "0.12500", "0.33333", "personal_name",
                                               "G", "text-layer", "approved", "b.pdf", "ABC-000004"}));
  const auto sheet = EvidenceSheet::redactionLog(r, context, EvidenceText::english(), "approved");
  // The sheet is for readers and spells out the source that the CSV gives as "text-layer".
  EXPECT_EQ(sheet.rows[0][5], "The file's text");
  EXPECT_EQ(sheet.rows[0][6], "approved");
  // An empty report still yields the header line.
  EXPECT_EQ(RedactionLog::csv(report({}), {}, "approved"),
            "\xEF\xBB\xBF"
            "document,page,x,y,width,height,category,reason_code,source,reviewer_action,file,bates\r\n");
}

TEST(PrivilegeLogTest, ItemisedCategoricalAndTopical) {
  EvidenceContext context;
  context.stamp = stamp("ABC", "");
  // Document a has five pages: 2 and 3 are partly redacted, 5 is withheld. Document b has one
  // page, withheld without a ground, which becomes ABC000006.
  const auto r = report({document("a", {unit(0), unit(1, {region("x", kBox, "P1")}), unit(2, {region("x", kBox, "P2")}),
                                        unit(3), unit(4, {region("x", kWhole, "W")})}),
                         document("b", {unit(0, {region("x", kWhole)})})});
  using namespace ProductionExport;
  const auto itemised = privilegeLog(r, context, PrivilegeLogStyle::itemised, defaultColumns(), true);
  // A header and three entries: the redacted pages of a share one, and each withheld page here has
  // its own.
  ASSERT_EQ(itemised.size(), 4u);
  EXPECT_EQ(itemised[0], defaultColumnKeys());
  // The redacted entry gives the Bates range of the whole document but only the pages with boxes,
  // and joins their grounds. The withheld entry after it gives just the number of its page.
  EXPECT_EQ(itemised[1], (std::vector<std::string>{"PRIV-0001", "ABC000001\u2013ABC000005", "a", "2\u20133", "", "", "",
                                                   "", "P1; P2", "Redacted"}));
  EXPECT_EQ(itemised[2],
            (std::vector<std::string>{"PRIV-0002", "ABC000005", "a", "5", "", "", "", "", "W", "Withheld"}));
  EXPECT_EQ(itemised[3][0], "PRIV-0003");
  // With the last argument false, partly redacted pages are left out, so P1 and P2 do not appear.
  // The entry without a ground comes first here, whereas EvidenceTable::grounds puts it last.
  const auto categorical = privilegeLog(r, context, PrivilegeLogStyle::categorical, {}, false);
  ASSERT_EQ(categorical.size(), 3u);
  EXPECT_EQ(categorical[1], (std::vector<std::string>{"", "1", "ABC000006", ""}));
  EXPECT_EQ(categorical[2], (std::vector<std::string>{"W", "1", "ABC000005", ""}));
  const auto topical = privilegeLog(r, context, PrivilegeLogStyle::topical, {}, true);
  ASSERT_EQ(topical.size(), 3u);
  EXPECT_EQ(topical[1].back(), "Withheld in part");
  EXPECT_EQ(topical[2].back(), "Withheld in full");
  // Nothing redacted or withheld leaves only the header row.
  EXPECT_EQ(
      privilegeLog(report({document("c", {unit(0)})}), context, PrivilegeLogStyle::itemised, defaultColumns(), false)
          .size(),
      1u);
  // The pages are sorted before neighbours are joined.
  EXPECT_EQ(pageRanges({5, 1, 2, 3}), "1\u20133, 5");
  // 101 to 103 follow each other and become one range, and 110 stands alone. A value without
  // digits is dropped.
  EXPECT_EQ(batesRanges({"ABC000101", "ABC000102", "ABC000103", "ABC000110", "NODIGITS"}),
            "ABC000101\u2013000103; ABC000110");
  // 3 follows 2, but the prefix changes, so a new range starts.
  EXPECT_EQ(batesRanges({"ABC000001", "ABC000002", "XYZ000003"}), "ABC000001\u2013000002; XYZ000003");
  const auto sheet =
      privilegeLogSheet(r, context, EvidenceText::english(), PrivilegeLogStyle::itemised, defaultColumns(), true);
  // The header row of the log becomes the column titles of the sheet, so it is not repeated among
  // the rows.
  EXPECT_EQ(sheet.columns[0].title, "privilege_id");
  EXPECT_EQ(sheet.columns[4].width, 36);
}

TEST(WooInventoryTest, AssessesEachDocument) {
  EvidenceContext context;
  // An assessment set by hand takes precedence. Document "set" has one partial box and would
  // otherwise be "Deels openbaar".
  context.wooAssessments["set"] = WooAssessment::buitenReikwijdte;
  const auto r = report(
      {document("open", {unit(0)}),
       document("closed", {unit(0, {region("x", kWhole, "5.2")}), unit(1, {region("x", kWhole, "5.2")})}),
       document(
           "part",
           {unit(0, {region("x", kBox, "10.1.c"), region("x", kBox, "5.1.2e"), region("x", kBox, "10.1.c")}), unit(1)}),
       document("set", {unit(0, {region("x", kBox, "5.1.2e")})})});
  const auto rows = ProductionExport::wooInventory(r, context);
  ASSERT_EQ(rows.size(), 5u);
  // Row 0 is the header. No boxes gives "Openbaar", every page withheld "Niet openbaar", and some
  // boxes "Deels openbaar".
  EXPECT_EQ(rows[1][5], "Openbaar");
  EXPECT_EQ(rows[1][6], "");
  EXPECT_EQ(rows[2][5], "Niet openbaar");
  EXPECT_EQ(rows[3][5], "Deels openbaar");
  // A ground used twice is listed once, and 10.1.c comes before 5.1.2e, which is not the natural
  // order used for the grounds table.
  EXPECT_EQ(rows[3][6], "10.1.c, 5.1.2e");
  EXPECT_EQ(rows[4][5], "Buiten reikwijdte");
  // Outside the scope no grounds are listed, although the document has a box with one.
  EXPECT_EQ(rows[4][6], "");
  // This CSV separates its fields with semicolons, unlike the index and the redaction log.
  EXPECT_NE(ProductionExport::wooInventoryCSV(r, context).find("Nr.;Document;Pagina's"), std::string::npos);
  EXPECT_EQ(EvidenceSheet::wooInventory(r, context).name, "Inventarislijst");
}

TEST(LoadFileTest, DialectsDifferOnlyWhereTheyShould) {
  EvidenceContext context;
  context.fileNames["a"] = "Redacted/sub/a.pdf";
  auto r = report({document("a\xC3\xBEx\x14y\r\nz", {unit(0, {region("x", kBox, "C"), region("x", kBox)})}),
                   document("b", {unit(0)})});
  // The plain id is what makes the lookup in fileNames succeed.
  r.documents[0].documentID = "a";
  const std::string begEnd = LoadFile::make(r, context, LoadFile::Dialect::begEnd, {});
  const std::string classic = LoadFile::make(r, context, LoadFile::Dialect::classic, {});
  // Values are wrapped in the character U+00FE and separated by 0x14. Only the begEnd form starts
  // with a byte order mark. The literal is split because the B of BEGBATES would otherwise be read
  // as part of the hex escape.
  EXPECT_TRUE(
      begEnd.starts_with("\xEF\xBB\xBF\xC3\xBE"
                         "BEGBATES\xC3\xBE\x14"));
  EXPECT_TRUE(
      classic.starts_with("\xC3\xBE"
                          "BEGBATES"));
  // begEnd turns the slashes of a path into backslashes; classic keeps them.
  EXPECT_NE(begEnd.find("Redacted\\sub\\a.pdf"), std::string::npos);
  EXPECT_NE(classic.find("Redacted/sub/a.pdf"), std::string::npos);
  // The box without a ground adds nothing to this cell, not even a separator.
  EXPECT_NE(begEnd.find("\xC3\xBE"
                        "C\xC3\xBE"),
            std::string::npos);
  EXPECT_NE(begEnd.find("\xC3\xBE\xC3\xBE\x14"), std::string::npos);  // empty text path
  EXPECT_NE(LoadFile::make(r, context, LoadFile::Dialect::sec, {}).find("FILE_NAME"), std::string::npos);
  // The wrapping character and the separator are removed from inside a value, since they would end
  // the cell early. The carriage return and the newline each become a space, hence the two spaces
  // before "d".
  EXPECT_EQ(LoadFile::cell("a\xC3\xBE"
                           "b\x14"
                           "c\r\nd"),
            "\xC3\xBE"
            "abc  d\xC3\xBE");
  // Dialect names are matched with their exact case.
  EXPECT_FALSE(LoadFile::dialectFromRaw("Classic").has_value());
  const std::string upper = LoadFile::make(r, context, LoadFile::Dialect::sec, {});
  EXPECT_NE(upper.find(std::string(64, 'A')), std::string::npos);
  EXPECT_TRUE(ProductionExport::classicLoadFile(r, context.fileNames, std::nullopt)
                  .starts_with("\xC3\xBE"
                               "BEGBATES"));
}

TEST(ProductionPathTest, RelativePathsStayInsideTheFolder) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path / "out" / "Redacted");
  testing::writeFile(dir.path / "out" / "Redacted" / "a.pdf", "x");
  // A symbolic link to the same folder must give the same relative path, so both sides have to be
  // resolved before they are compared.
  std::filesystem::create_directory_symlink(dir.path / "out", dir.path / "link");
  EXPECT_EQ(ProductionExport::relativePath(dir.path / "out" / "Redacted" / "a.pdf", dir.path / "out"),
            "Redacted/a.pdf");
  EXPECT_EQ(ProductionExport::relativePath(dir.path / "out" / "Redacted" / "a.pdf", dir.path / "link"),
            "Redacted/a.pdf");
  // The folder itself has no path within itself, and neither a file outside it nor one that does
  // not exist gets one.
  EXPECT_FALSE(ProductionExport::relativePath(dir.path / "out", dir.path / "out").has_value());
  EXPECT_FALSE(ProductionExport::relativePath(dir.path / "elsewhere.pdf", dir.path / "out").has_value());
  EXPECT_FALSE(ProductionExport::relativePath(dir.path / "out" / "gone.pdf", dir.path / "out").has_value());
}

TEST(EvidenceJobTest, JobsFilesAndSuggestions) {
  EXPECT_EQ(evidenceJobFromRaw("woo-decision"), EvidenceJob::wooDecision);
  EXPECT_FALSE(evidenceJobFromRaw("Woo-decision").has_value());
  EXPECT_FALSE(evidenceJobFromRaw("").has_value());
  // The "gdpr-access" argument settles the job even though "NL" is given as well.
  EXPECT_EQ(Evidence::suggested("p", "gdpr-access", "NL"), EvidenceJob::accessRequest);
  // Ending in "foi" is not enough for a match, but the "preset." form below is recognised.
  EXPECT_FALSE(Evidence::suggested("copy-of-foi", std::nullopt, std::nullopt).has_value());
  EXPECT_EQ(Evidence::suggested("preset.foi", std::nullopt, std::nullopt), EvidenceJob::foiRelease);
  const auto access = Evidence::defaultFiles(EvidenceJob::accessRequest);
  EXPECT_EQ(std::count(access.begin(), access.end(), EvidenceFile::coverSheet), 0);
  EXPECT_EQ(Evidence::defaultFiles(EvidenceJob::forTheFile), std::vector<EvidenceFile>{EvidenceFile::record});
  EXPECT_TRUE(Evidence::archival(EvidenceJob::courtFiling));
  EXPECT_EQ(Evidence::searchableText(EvidenceJob::courtFiling), true);
  // An empty result is different from false: this job does not settle the question.
  EXPECT_FALSE(Evidence::searchableText(EvidenceJob::wooDecision).has_value());
  EXPECT_EQ(Evidence::language(EvidenceJob::wooDecision), EvidenceLanguage::nl);
  EXPECT_TRUE(Evidence::isPublication(EvidenceJob::foiRelease));
  EXPECT_FALSE(Evidence::isPublication(EvidenceJob::courtFiling));
}

TEST(DeliveryTargetTest, LimitsAndEstimates) {
  // Megabytes are decimal: 10 gives 10,000,000 bytes.
  EXPECT_EQ(DeliveryTarget::custom(10.0, false).limit, 10'000'000);
  EXPECT_EQ(DeliveryTarget::custom(0.1, false).limit, 100'000);
  // This comes to half a byte over 1,000,000, and the limit stays a whole number.
  EXPECT_EQ(DeliveryTarget::custom(1.0000005, false).limit, 1'000'000);
  // Two targets made with the same values compare equal; being created separately does not set
  // them apart.
  EXPECT_EQ(DeliveryTarget::custom(3, false), DeliveryTarget::custom(3, false));
  EXPECT_EQ(DeliveryTarget::all().front(), DeliveryTarget::none());
  using OutputSizeEstimate::bytes;
  using OutputSizeEstimate::volumes;
  EXPECT_EQ(bytes(10, PDFImageCompression::compact, 300),
            std::make_pair(std::int64_t{3'000'000}, std::int64_t{5'400'000}));
  // Half the resolution means a quarter of the pixels: 3,000,000 / 4 = 750,000 and 5,400,000 / 4 =
  // 1,350,000.
  EXPECT_EQ(bytes(10, PDFImageCompression::compact, 150),
            std::make_pair(std::int64_t{750'000}, std::int64_t{1'350'000}));
  // The upper figure is ten times 563,555, so each page is reduced to whole bytes before the
  // number of pages is applied.
  EXPECT_EQ(bytes(10, PDFImageCompression::lossless, 400),
            std::make_pair(std::int64_t{3'200'000}, std::int64_t{5'635'550}));
  // Relies on the order of all(), where none() comes first.
  const auto email = DeliveryTarget::all()[1].limit;
  // The upper end of the estimate decides: 13,500,000 bytes still fit in one volume, and one byte
  // more needs a second.
  EXPECT_EQ(volumes({0, 13'500'000}, email), 1);
  EXPECT_EQ(volumes({0, 13'500'001}, email), 2);
  // No limit, or a limit of 0, always gives one volume, which also avoids dividing by zero.
  EXPECT_EQ(volumes({0, 999'999'999}, std::nullopt), 1);
  EXPECT_EQ(volumes({0, 999'999'999}, 0), 1);
}

}  // namespace
}  // namespace calverin::kit
