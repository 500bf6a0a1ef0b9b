// Counts in the review window's texts read right for one and for two: each text is one plural
// pattern, so "1 page" never comes out as "1 pages" and a translation can give its own forms.
#include <gtest/gtest.h>

#include <calverin/platform/Uuid.h>

#include "Office/Model/OfficeWindowRules.h"
#include "Review/Model/ReviewTypes.h"
#include "Review/Model/Window/WindowContent.h"
#include "Review/Model/Workbench/FileTabText.h"
#include "Review/Model/Workbench/FindTabText.h"
#include "Review/Model/Workbench/OverviewSummaries.h"
#include "Review/Model/Workbench/SelectionSummary.h"
#include "Review/Model/Workbench/ValueRows.h"

namespace calverin::app {
namespace {

// The page count is set on its own and is not worked out from the occurrences, which all carry 0
// as their first field. A value can therefore claim 2 pages without any real layout behind it.
ValueGroup valueOf(std::int64_t occurrences, std::int64_t pages) {
  ValueGroup g;
  g.id = "v";
  g.label = "Ann Lee";
  g.pages = pages;
  for (std::int64_t i = 0; i < occurrences; ++i) g.occurrences.push_back({0, platform::Uuid::random()});
  return g;
}

// Page numbers count from 0 here. Each entry makes one match, so repeating a number puts several
// matches on the same page.
std::vector<Match> matchesOn(std::initializer_list<std::int64_t> pages) {
  std::vector<Match> out;
  for (const auto page : pages) {
    Match m;
    m.unitIndex = page;
    out.push_back(m);
  }
  return out;
}

SelectionSummary summaryOf(std::int64_t occurrences, std::int64_t pages) {
  SelectionSummary s;
  s.occurrences = occurrences;
  s.pages = pages;
  return s;
}

// The busiest page is an index into the counts. Index 1 is the second entry, which holds the
// findings, and the text calls it page 2.
Overview::Density busiest(std::int64_t findings) {
  Overview::Density d;
  d.counts = {0, findings};
  d.busiestPage = 1;
  return d;
}

TEST(CountTexts, OneAndTwoReadRight) {
  // Positions go in counted from 0 and come out counted from 1. In the status for pages 0 and 3,
  // current match 1 reads as "2 of 2", and a search stopped at 4 reads as "page 5". The last
  // argument there is the number not yet redacted, where 0 reads as "all covered".
  const struct {
    QString shown;
    const char* expected;
  } cases[] = {
      {summaryOf(1, 1).occurrenceLong(), "1 occurrence on 1 page"},
      {summaryOf(2, 1).occurrenceLong(), "2 occurrences on 1 page"},
      {summaryOf(1, 2).occurrenceLong(), "1 occurrence on 2 pages"},
      {summaryOf(2, 2).occurrenceLong(), "2 occurrences on 2 pages"},
      {summaryOf(2, 1).occurrenceShort(), "2 in 1 page"},
      {summaryOf(2, 2).occurrenceShort(), "2 in 2 pages"},
      {ValueRows::look(valueOf(1, 1), "Name").spokenValue, "not yet decided, 1 occurrence on 1 page"},
      {ValueRows::look(valueOf(2, 2), "Name").spokenValue, "not yet decided, 2 occurrences on 2 pages"},
      {ValueRows::look(valueOf(2, 1), "Name").count, "2"},
      {ValueRows::look(valueOf(3, 2), "Name").count, "3 on 2 pages"},
      {FindTabText::status(FindMode::text(), true, matchesOn({0}), 0, 0).text, "1 of 1 on 1 page · all covered"},
      {FindTabText::status(FindMode::text(), true, matchesOn({0, 3}), 1, 1).text,
       "2 of 2 on 2 pages · 1 not yet redacted"},
      {FindTabText::stoppedStatus(4, matchesOn({0}), 0).text, "1 of 1 on 1 page · search stopped on page 5"},
      {FindTabText::stoppedStatus(4, matchesOn({0, 1}), 0).text, "1 of 2 on 2 pages · search stopped on page 5"},
      {FileTabText::outcomeLabel(1), "The page"},
      {FileTabText::outcomeLabel(2), "All 2 pages"},
      {*busiest(1).note(), "Most on page 2: 1 finding."},
      {*busiest(2).note(), "Most on page 2: 2 findings."},
      {BannerText::exportedTitle(1, "Out"), "Exported to Out"},
      {BannerText::exportedTitle(2, "Out"), "Exported in 2 volumes to Out"},
      {BannerText::exportedMessage(1, std::nullopt), "The page passed its check after it was written."},
      {BannerText::exportedMessage(2, std::nullopt), "Every one of the 2 pages passed its check after it was written."},
      {BannerText::earlierReviewMessage(1, "today").section(QLatin1Char('.'), 0, 0), "1 decision saved today"},
      {BannerText::earlierReviewMessage(2, "today").section(QLatin1Char('.'), 0, 0), "2 decisions saved today"},
  };
  // The expected texts contain "·", so they are decoded as UTF-8. EXPECT_EQ lets the loop go on,
  // so one run shows every wrong text.
  for (const auto& c : cases) EXPECT_EQ(c.shown, QString::fromUtf8(c.expected));
}

TEST(CountTexts, TheVerifiersPartCountIsWordedByItsNumber) {
  // The verifier writes "part(s)"; the line the window shows is a plural pattern.
  const auto one = verifierLineForm(QStringLiteral("1 part(s) not fully examined"));
  // The checks below read the arguments and the pattern, which mean something only for this kind,
  // so the test stops here if it differs.
  ASSERT_EQ(one.kind, VerifierLineForm::Kind::format);
  // The 1 must arrive as a number. As the text "1" it would be the other type in the variant and
  // compare as unequal.
  EXPECT_EQ(one.arguments, (std::vector<std::variant<QString, long long>>{1LL}));
  // The pattern holds both forms, with # marking where the number goes, even though the input had
  // only one part.
  EXPECT_TRUE(one.text.contains(QStringLiteral("one {# part not fully examined}")));
  EXPECT_TRUE(one.text.contains(QStringLiteral("other {# parts not fully examined}")));
}

}  // namespace
}  // namespace calverin::app
