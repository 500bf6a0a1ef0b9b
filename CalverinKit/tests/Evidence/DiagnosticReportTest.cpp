/*
 * Checks the text of a diagnostic report, the short summary of a document's inventory, and the
 * labels stamped on produced pages. The reports are built from fixed values by one helper, so
 * whole lines can be matched down to their spacing, which is part of what is tested. The stamp
 * tests go through fromFields, which brings raw input into range before any label is made.
 */
#include <calverin/kit/Evidence/DiagnosticReport.h>
#include <calverin/kit/Writers/ProductionStamp.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace calverin::kit {
namespace {

// Fills in what the tests do not vary. The file name is one that can be searched for, so a report
// that let it through would be noticed. The time is the start of 2026 in UTC.
DiagnosticReport make(std::vector<DiagnosticReport::Page> pages, std::optional<std::string> note,
                      DiagnosticReport::Settings settings = {}, std::int64_t pageCount = 1) {
  DiagnosticReport::Environment env{"1.0", "100", "Debian GNU/Linux 12 (bookworm) 6.1.0", "", "en"};
  return DiagnosticReport(std::chrono::system_clock::time_point(std::chrono::seconds(1767225600)), env, settings,
                          "secret-name.pdf", "pdf", pageCount, {}, std::move(pages), std::move(note));
}

TEST(DiagnosticReportTest, HoldsNoNameAndEndsWithOneLineFeed) {
  const auto a = make({}, std::nullopt);
  const auto b = make({}, std::nullopt);
  // Both reports are about the same file name, so the reference cannot depend on the name alone.
  // The static function at the end of this test does repeat its result when name and salt are the
  // same.
  EXPECT_NE(a.documentReference, b.documentReference);
  EXPECT_TRUE(a.documentReference.starts_with("doc-"));
  const std::string text = a.text("UTC");
  EXPECT_EQ(text.find("secret-name"), std::string::npos);
  EXPECT_NE(text.find("\n  System        Debian GNU/Linux 12"), std::string::npos);
  EXPECT_EQ(text.find("macOS"), std::string::npos);
  EXPECT_NE(text.find("  Calverin         1.0 (build 100)\n"), std::string::npos);
  EXPECT_NE(text.find("PAGES\n  page  size        found  ok/no/?   read  unread(layer)  check\n"), std::string::npos);
  // Matching the very end of the text also rules out a second line feed after the last line.
  EXPECT_TRUE(text.ends_with("CATEGORIES FOUND\n  nothing detected\n"));
  EXPECT_NE(text.find("  Format        pdf, 1 page\n"), std::string::npos);
  EXPECT_NE(text.find("  Modes         none\n"), std::string::npos);
  // Default settings name no detectors, so nothing stands before the comma.
  EXPECT_NE(text.find("  Detectors     , 0 categories off, 0 custom rules\n"), std::string::npos);
  EXPECT_NE(text.find("  Languages     \n"), std::string::npos);
  EXPECT_EQ(DiagnosticReport::reference("x", "salt"), DiagnosticReport::reference("x", "salt"));
}

TEST(DiagnosticReportTest, PagesCategoriesAndNote) {
  DiagnosticReport::Page p;
  p.index = 0;
  p.pixelWidth = 10000;
  p.pixelHeight = 3300;
  p.detectionsByCategory = {{"personal_name", 3}, {"email_address", 1}};
  p.approved = 3;
  p.rejected = 1;
  p.readRegions = 12;
  p.unreadLines = 3;
  p.linesCarriedByTextLayer = 2;
  DiagnosticReport::Settings settings;
  settings.customRuleCount = 1;
  settings.disabledCategoryCount = 1;
  settings.pseudonymise = true;
  settings.allowsUnattended = true;
  const std::string text = make({p}, "first\n\nthird\r\nsame line", settings, 2).text("UTC");
  // Index 0 is shown as page 1. The 3 and 1 findings add up to 4, of which 3 were approved and 1
  // rejected, leaving 0 under the question mark. Of the 3 unread lines, 2 are carried by the text
  // layer, hence "3(2)". The dash stands where the page has no check result.
  EXPECT_NE(text.find("\n  1     10000x3300  4      3/1/0     12    3(2)           \u2014\n"), std::string::npos)
      << text;
  // The larger count comes first here, although the names in alphabetical order would be the other
  // way round.
  EXPECT_NE(text.find("  personal_name               3\n  email_address               1\n"), std::string::npos);
  // Each line after a bare line feed is indented by two spaces, an empty one too. A carriage
  // return with line feed is kept as it is and starts no new indented line, so "same line" stands
  // at the margin.
  EXPECT_NE(text.find("WHAT HAPPENED (written by you)\n  first\n  \n  third\r\nsame line\n"), std::string::npos);
  EXPECT_NE(text.find("1 categories off, 1 custom rule\n"), std::string::npos);
  EXPECT_NE(text.find("  Modes         pseudonymise, UNATTENDED\n"), std::string::npos);
  EXPECT_NE(text.find("pdf, 2 pages"), std::string::npos);
}

TEST(DiagnosticReportTest, InventorySummaryOnlyWhatApplies) {
  InventoryRecord inv;
  inv.hasTextLayer = true;
  inv.invisibleTextRuns = 0;
  inv.annotationsBySubtype = {{"Link", 2}, {"Widget", 3}};
  inv.formFieldsWithValues = 4;
  const auto summary = diagnosticSummary(inv);
  // The whole map is compared, so nothing else may appear. Annotations are summed over their
  // subtypes (2 + 3 = 5), a text layer counts as 1, and the zero invisible runs are left out. The
  // 4 form fields with values bring no entry of their own.
  EXPECT_EQ(summary, (std::map<std::string, std::int64_t>{{"annotations", 5}, {"textLayer", 1}}));
}

TEST(ProductionStampTest, LabelsRangesAndFields) {
  ProductionStamp s = ProductionStamp::fromFields("ABC", 1, 6, ProductionStamp::Corner::bottomRight, "-", std::nullopt);
  EXPECT_EQ(s.label(0), "ABC-000001");
  // The argument is an offset from the start number: 1 + 122 = 123, padded with zeros to six
  // digits.
  EXPECT_EQ(s.label(122), "ABC-000123");
  // The arguments are an offset and a count, so three pages from offset 0 run from 1 to 3. A count
  // of one gives a single label, and a count of zero gives none.
  EXPECT_EQ(s.labelRange(0, 3), "ABC-000001-ABC-000003");
  EXPECT_EQ(s.labelRange(0, 1), "ABC-000001");
  EXPECT_FALSE(s.labelRange(0, 0).has_value());
  const auto bare = ProductionStamp::fromFields("", 7, 3, ProductionStamp::Corner::topLeft, "-", std::nullopt);
  // With an empty prefix the separator is dropped as well.
  EXPECT_EQ(bare.label(0), "007");
  // The number of digits is a minimum width: a longer number is written in full and never cut.
  EXPECT_EQ(ProductionStamp::fromFields("", 12345, 2, ProductionStamp::Corner::topLeft, "", std::nullopt).label(0),
            "12345");
  // Input out of range is brought to the nearest limit and not refused: a start of -5 becomes 0,
  // and digits stay between 1 and 12. A designation is trimmed, and one of blanks alone counts as
  // absent.
  const auto clamped =
      ProductionStamp::fromFields("", -5, 0, ProductionStamp::Corner::topLeft, "", "  CONFIDENTIAL \n");
  EXPECT_EQ(clamped.start, 0);
  EXPECT_EQ(clamped.digits, 1);
  EXPECT_EQ(clamped.designation, "CONFIDENTIAL");
  EXPECT_EQ(ProductionStamp::fromFields("", 0, 40, ProductionStamp::Corner::topLeft, "", "   ").digits, 12);
  EXPECT_FALSE(ProductionStamp::fromFields("", 0, 40, ProductionStamp::Corner::topLeft, "", "   ").designation);
  const nlohmann::json j = s;
  EXPECT_EQ(j.get<ProductionStamp>(), s);
  EXPECT_FALSE(j.contains("designation"));
  // An unknown corner is refused when read, unlike the numbers above. The extra parentheses are
  // needed because the commas inside the braces would otherwise split the macro's arguments.
  EXPECT_THROW((nlohmann::json{{"prefix", ""}, {"start", 1}, {"digits", 6}, {"corner", "middle"}, {"separator", ""}}
                    .get<ProductionStamp>()),
               std::exception);
}

}  // namespace
}  // namespace calverin::kit
