// Counts the windows show read right for one and for two: the receipt, the page marks and the
// Office Files window's notes, coverage line and tracked-changes detail.
#include <gtest/gtest.h>

#include "Office/Model/OfficePanelRules.h"
#include "Office/Views/OfficeViewKit.h"
#include "Review/Views/Viewer/MarkStyle.h"
#include "Review/Views/Workbench/Receipt.h"

namespace calverin::app {
namespace {

// Sets just the name and page count; the other receipt fields keep their defaults.
QString receiptLine(std::int64_t pages) {
  FileTabText::ReceiptData d;
  d.fileName = QStringLiteral("letter redacted.pdf");
  d.pageCount = pages;
  return Receipt::fileLine(d);
}

// Fills only the examined list, with part0, part1 and so on, so the coverage line should report 0
// unrecognised.
duzadezi::Inventory examined(std::size_t parts) {
  duzadezi::Inventory inventory;
  for (std::size_t i = 0; i < parts; ++i) inventory.coverage.examined.push_back("part" + std::to_string(i));
  return inventory;
}

// Both entries belong to one change, W-4, and each holds a single string. The count shown is of
// words, not entries: "a b" counts as 2 deleted.
duzadezi::Inventory trackedWords(const char* inserted, const char* deleted) {
  duzadezi::Inventory inventory;
  inventory.evidence["W-4/inserted"] = {inserted};
  inventory.evidence["W-4/deleted"] = {deleted};
  return inventory;
}

TEST(CountTextsInViews, OneAndTwoReadRight) {
  using office::say;
  // In restoreNotes the first argument drives the front note, on placeholders, and the fourth
  // drives the back one, on real values, so each is varied separately. The mark summary is cut to
  // the piece after its last separator, leaving its page count. In the tracked-changes line only
  // the inserted count has a noun that changes form.
  const struct {
    QString shown;
    const char* expected;
  } cases[] = {
      {receiptLine(1), "letter redacted.pdf · 1 page"},
      {receiptLine(2), "letter redacted.pdf · 2 pages"},
      {markSummary(detect::PIICategory::personalName, QStringLiteral("Ann Lee"), 2, 2).section(" · ", -1),
       "2 in 2 pages"},
      {say(restoreNotes(1, {}, {}, 1).front().text), "1 placeholder put back exactly."},
      {say(restoreNotes(2, {}, {}, 2).front().text), "2 placeholders put back exactly."},
      {say(restoreNotes(1, {}, {}, 1).back().text), "1 real value was already in the text before restoring."},
      {say(restoreNotes(1, {}, {}, 2).back().text), "2 real values were already in the text before restoring."},
      {say(*coverageLine(examined(1))), "DOCX · examined 1 part · 0 unrecognised, removed on export"},
      {say(*coverageLine(examined(2))), "DOCX · examined 2 parts · 0 unrecognised, removed on export"},
      {say(trackedChangesDetail(trackedWords("one", "a b"))),
       "Accepting keeps 1 inserted word and drops 2 deleted; rejecting does the reverse."},
      {say(trackedChangesDetail(trackedWords("one two", "a"))),
       "Accepting keeps 2 inserted words and drops 1 deleted; rejecting does the reverse."},
  };
  // The expected texts contain a non-ASCII middle dot, hence the explicit UTF-8 decoding.
  for (const auto& c : cases) EXPECT_EQ(c.shown, QString::fromUtf8(c.expected));
}

// These phrases carry %lld instead of a plural pattern, so the number is put in and the wording
// stays the same, for 1 as for 3.
TEST(CountTextsInViews, APrintfPhraseIsStillFilledAsBefore) {
  EXPECT_EQ(office::say({QStringLiteral("and %lld more"), {3LL}, {}}), QStringLiteral("and 3 more"));
  EXPECT_EQ(office::say({QStringLiteral("Add All %lld Certain"), {1LL}, {}}), QStringLiteral("Add All 1 Certain"));
}

}  // namespace
}  // namespace calverin::app
