// The inspector column's counts, rows and texts, worked out from small review models.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "../../../Common/Model/TestSupport.h"
#include "Review/Model/Workbench/ChecklistItems.h"
#include "Review/Model/Workbench/FileTabText.h"
#include "Review/Model/Workbench/InventoryRows.h"
#include "Review/Model/Workbench/OverviewSummaries.h"
#include "Review/Model/Workbench/ProgressText.h"
#include "Review/Model/Workbench/ReviewCounts.h"
#include "Review/Model/Workbench/SelectionSummary.h"

using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::detect::DetectionTier;
using calverin::detect::PIICategory;
using calverin::detect::Rect;
namespace kit = calverin::kit;

namespace {

// The text is the same in every call, so addresses on different pages are occurrences of one
// value. The kept-summaries test relies on that.
DetectionResult email(float confidence = 0.9f, Rect at = {0.1, 0.1, 0.2, 0.02}) {
  return finding({PIICategory::emailAddress, at, confidence, std::string("ann@example.org"), "Test.Detector", {}});
}
// Names are found by the language model, so their confidence decides their tier.
DetectionResult name(float confidence, Rect at) {
  return finding({PIICategory::personalName, at, confidence, std::string("Ann Lee"), "Test.Detector", {}});
}
// Unread text has no string, only a place. The detector's name tells the two kinds apart: lines
// the text model did not read are counted separately from lines to look at.
DetectionResult unread(Rect at = {0.1, 0.5, 0.3, 0.02}, bool textModel = false) {
  return finding(
      {PIICategory::unreadText, at, 1.0f, std::nullopt, textModel ? "Calverin.TextModel.unread_text" : "Test.OCR", {}});
}
std::shared_ptr<ReviewUnit> pageWith(std::int64_t index, std::vector<DetectionResult> detections) {
  // Every finding gets an (undecided) entry in the decision table, as a read page's findings do.
  std::map<calverin::platform::Uuid, Decision> decisions;
  for (const auto& d : detections) decisions[d.id()] = Decision::undecided;
  auto p = page(index, {});
  // The moves come last because the loop above still needs the ids in `detections`.
  p->setDetections(std::move(detections));
  p->setDecisions(std::move(decisions));
  return p;
}

}  // namespace

TEST(ReviewProgressText, HeadlineAndButtonByFirstRuleThatHolds) {
  using A = ProgressText::Action;
  struct Case {
    ReviewCounts counts;
    bool batch;
    const char* headline;
    A action;
    const char* decided;  // "" when there is no second line
  };
  // Findings to review come before unread lines, and those before the two closing headlines. The
  // total in the second line is decided plus to review, 2 + 3 = 5; unread lines are not part of
  // it, so three of them still give "4 of 4". In a batch the export button goes away while the
  // headline stays the same.
  const std::vector<Case> cases = {
      {{.toReview = 3, .decided = 2}, false, "3 to review", A::nextToReview, "2 of 5 decided"},
      {{.unreadLinesToLookAt = 3, .decided = 4},
       false,
       "3 unread lines to look at",
       A::nextUnreadLine,
       "4 of 4 decided"},
      {{}, false, "Nothing was found.", A::exportSheet, ""},
      {{.decided = 7}, false, "Every finding decided", A::exportSheet, "7 of 7 decided"},
      {{.decided = 7}, true, "Every finding decided", A::none, "7 of 7 decided"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressText::headline(c.counts), QString::fromUtf8(c.headline));
    EXPECT_EQ(ProgressText::action(c.counts, c.batch), c.action) << c.headline;
    // A missing second line is turned into an empty string so that it can be compared with the ""
    // in the table.
    EXPECT_EQ(ProgressText::decidedLine(c.counts).value_or(QString()), QString::fromUtf8(c.decided));
  }
  EXPECT_EQ(ProgressText::actionTitle(A::exportSheet), QStringLiteral("Export\u2026"));
  EXPECT_EQ(ProgressText::actionTooltip(A::nextToReview), QStringLiteral("Next Finding to Review"));
  // Not every action has a tooltip; this one returns an empty string.
  EXPECT_TRUE(ProgressText::actionTooltip(A::nextUnreadLine).isEmpty());
}

TEST(ReviewCountsTest, CountsFromPagesAndDecisions) {
  Harness h;
  // Three levels of confidence: 0.9 needs a decision, 0.4 is possible and still to review, 0.1
  // lies below the floor and is left out of the count.
  const auto sure = email(0.9f), possible = name(0.4f, {0.1, 0.2, 0.2, 0.02}),
             below = name(0.1f, {0.1, 0.3, 0.2, 0.02});
  const auto decided = email(0.9f, {0.1, 0.4, 0.2, 0.02});
  // `settledLine` lies wholly inside `cover`, which spans 0.45 to 0.75 across and 0.65 to 0.75
  // down. `line` at height 0.5 and `textModelLine` at 0.8 lie outside it.
  const auto line = unread(), settledLine = unread({0.5, 0.7, 0.1, 0.02}),
             textModelLine = unread({0.1, 0.8, 0.3, 0.02}, true);
  const auto cover = finding({PIICategory::manualRedaction, Rect{0.45, 0.65, 0.3, 0.1}, 1.0f, std::nullopt,
                              "Calverin.Manual", DetectionTier::deterministic});
  auto p = pageWith(0, {sure, possible, below, decided, line, settledLine, textModelLine, cover});
  p->setDecision(Decision::rejected, decided.id(), DecisionOrigin::reviewer);
  p->setDecision(Decision::approved, cover.id(), DecisionOrigin::reviewer);
  h.review({p, pageWith(1, {})});
  const auto c = ReviewCounts::of(*h.model);
  EXPECT_EQ(c.toReview, 2);  // the sure and the possible one; below the floor does not count
  // Only the sure finding. The possible one makes up the difference between this count and
  // toReview.
  EXPECT_EQ(c.needsDecision, 1);
  // The rejected address and the approved box: leaving something visible counts as a decision too.
  EXPECT_EQ(c.decided, 2);
  EXPECT_EQ(c.unreadLinesToLookAt, 1);  // the other lies under the approved box
  EXPECT_EQ(c.notReadByTextModel, 1);
  EXPECT_EQ(c.pages, 2);
  // The model keeps a count of its own, and the two must not drift apart.
  EXPECT_EQ(c.toReview, h.model->toReviewCount());

  // Kept counts follow decisions, deletions and replaced pages as a fresh count does.
  ReviewCountsCache kept(*h.model);
  EXPECT_EQ(kept.counts(), c);
  h.model->decide(sure.id(), Decision::approved);
  h.endEvent();
  // Up from 2, as the sure finding has now been approved.
  EXPECT_EQ(kept.counts().decided, 3);
  EXPECT_EQ(kept.counts(), ReviewCounts::of(*h.model));
  // This goes straight to the page and not through the model's decide(), and the kept counts must
  // notice it all the same. A rejected box covers nothing, so the lines to look at go from 1 to 2.
  p->setDecision(Decision::rejected, cover.id(), DecisionOrigin::reviewer);  // the settled line is open again
  EXPECT_EQ(kept.counts().unreadLinesToLookAt, 2);
  EXPECT_EQ(kept.counts(), ReviewCounts::of(*h.model));
  // The whole review is replaced under the same cache, which must drop what it held for the two
  // old pages.
  h.review({pageWith(0, {email(0.9f)})});
  EXPECT_EQ(kept.counts(), ReviewCounts::of(*h.model));
  EXPECT_EQ(kept.counts().pages, 1);
}

TEST(ChecklistRows, HiddenContentKindsCountsTenKinds) {
  struct Case {
    kit::InventoryRecord record;
    int kinds;
  };
  // Thirteen fields are set but ten kinds counted. The info keys and XMP are one kind, metadata,
  // and neither the text layer nor the number of filled-in form fields is a kind of its own.
  kit::InventoryRecord everything;
  everything.invisibleTextRuns = 2;
  everything.estimatedRevisions = 3;
  everything.infoKeys = {"Title"};
  everything.hasXMP = true;
  everything.attachments = 1;
  everything.annotationsBySubtype = {{"Link", 1}};
  everything.formFields = 1;
  everything.hiddenLayers = 1;
  everything.hasJavaScript = true;
  everything.pagesWithContentOutsideCropBox = 1;
  everything.imageMetadataKinds = {"EXIF"};
  everything.hasTextLayer = true;
  everything.formFieldsWithValues = 1;
  kit::InventoryRecord metadataOnly;
  metadataOnly.infoKeys = {"Title", "Producer"};
  metadataOnly.hasXMP = true;
  // A count that is present but zero is not a kind, and the two fields that are set here do not
  // count by themselves.
  kit::InventoryRecord zeroes;
  zeroes.invisibleTextRuns = 0;
  zeroes.estimatedRevisions = 0;
  zeroes.hasTextLayer = true;
  zeroes.formFieldsWithValues = 3;
  const std::vector<Case> cases = {{{}, 0}, {everything, 10}, {metadataOnly, 1}, {zeroes, 0}};
  for (const auto& c : cases) EXPECT_EQ(Checklist::hiddenContentKinds(c.record), c.kinds);
}

TEST(ChecklistRows, AllSatisfiedFoldsSixOrSevenAndShortFormsComeEachWithFind) {
  // Apart from the page count the input is left at its defaults, which is the case where nothing
  // is open.
  Checklist::Input in;
  in.counts.pages = 3;
  auto [open, passed] = Checklist::split(Checklist::items(in));
  EXPECT_TRUE(open.empty());
  // The rows are read by index below, so a wrong count has to stop the test.
  ASSERT_EQ(passed.size(), 6u);
  EXPECT_EQ(passed[0].text, QStringLiteral("Every page viewed"));
  EXPECT_EQ(passed[1].text, QStringLiteral("Every line was read"));
  EXPECT_EQ(passed[2].text, QStringLiteral("Nothing hidden in the file"));
  EXPECT_EQ(passed[3].text, QStringLiteral("No shorter forms of redacted names"));
  EXPECT_EQ(passed[4].text, QStringLiteral("Every page has a finding"));
  EXPECT_EQ(passed[5].text, QStringLiteral("Every word is in a covered script"));

  // This row exists only when there are such lines, which takes the list from six to seven. It is
  // reported as satisfied, not as something left to do.
  in.counts.notReadByTextModel = 2;
  EXPECT_EQ(Checklist::split(Checklist::items(in)).second.size(), 7u);

  // Five to review less three that need a decision leaves the "2 possible" of the first open row.
  in.counts.toReview = 5;
  in.counts.needsDecision = 3;
  in.counts.unreadLineCount = 4;
  in.counts.unreadLinesToLookAt = 1;
  in.notViewedPages = {1, 2};
  // The counts 2 and 1 test the plural and the "once more" wording. The form "%1 x" must come
  // through as written; filling in a text with repeated QString::arg() calls could mistake its %1
  // for a place to fill.
  in.secondLook.shortForms = {{"Smith", 2}, {"Ann", 1}, {"%1 x", 3}};
  in.secondLook.emptyPages = {2};
  in.secondLook.otherScriptPages = {0, 1};
  in.inventory.hasXMP = true;
  std::tie(open, passed) = Checklist::split(Checklist::items(in));
  QStringList texts;
  for (const auto& row : open) texts << row.text;
  EXPECT_EQ(texts, (QStringList{"2 possible, low confidence", "2 of 3 pages not viewed yet", "1 unread line to look at",
                                QString::fromUtf8("“Smith” appears 2 more times uncovered"),
                                QString::fromUtf8("“Ann” appears once more uncovered"),
                                QString::fromUtf8("“%1 x” appears 3 more times uncovered"), "1 page with nothing found",
                                "2 pages with words in a script the profile's languages do not cover"}));
  // Leads to the first page not yet viewed. The action holds the index counted from 0, so 1 means
  // the second page.
  EXPECT_EQ(open[1].action->page, 1);
  // The action carries the short form itself, which becomes the search term when the step is
  // performed.
  EXPECT_EQ(open[3].action->form, "Smith");
  EXPECT_EQ(open[3].action->title, QStringLiteral("Find"));
  // Hidden content is reported but satisfied: it does not survive the export.
  ASSERT_EQ(passed.size(), 2u);
  EXPECT_EQ(passed[0].text, QStringLiteral("2 lines not read by the text model"));
  EXPECT_EQ(passed[1].text, QStringLiteral("1 kind of hidden content, removed on export"));
  EXPECT_EQ(passed[1].action->title, QStringLiteral("Details"));

  // There are still four unread lines, but none is left to look at, so the row changes its wording
  // and moves to the satisfied ones.
  in.counts.unreadLinesToLookAt = 0;
  const auto rows = Checklist::items(in);
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const ReadinessItem& r) {
    return r.done && r.text == QStringLiteral("4 unread lines, each looked at");
  }));
}

TEST(ChecklistRows, StepsGoThroughTheModel) {
  Harness h;
  h.review({pageWith(0, {email()}), pageWith(1, {}), pageWith(2, {})});
  // The third field is a page index and the fourth the text to search for; a step that needs
  // neither passes 0 and an empty value.
  Checklist::perform(*h.model, {ReadinessAction::Kind::goToPage, "Show", 2, {}});
  EXPECT_EQ(h.model->currentIndex(), 2);
  // The jump leaves an entry to go back to.
  ASSERT_FALSE(h.model->backStack().empty());
  Checklist::perform(*h.model, {ReadinessAction::Kind::showLowConfidence, "Show", 0, {}});
  // The step sets the filter and also opens the tab where it applies; one without the other would
  // show the reader nothing new.
  EXPECT_EQ(h.model->valuesFilter(), ValuesFilter::lowConfidence);
  EXPECT_EQ(h.model->workbenchTab(), WorkbenchTab::values);
  Checklist::perform(*h.model, {ReadinessAction::Kind::find, "Find", 0, "Smith"});
  EXPECT_EQ(h.model->searchTerm(), QStringLiteral("Smith"));
  EXPECT_EQ(h.model->workbenchTab(), WorkbenchTab::find);
  Checklist::perform(*h.model, {ReadinessAction::Kind::showFileTab, "Details", 0, {}});
  EXPECT_EQ(h.model->workbenchTab(), WorkbenchTab::file);
}

TEST(OverviewSummary, CategoryOrderAndCounts) {
  std::vector<Overview::CountedFinding> all;
  // A deque keeps its elements in place when it grows at the end. In a vector, a later push_back
  // could move them and leave the pointers in `all` dangling.
  std::deque<DetectionResult> kept;  // counted findings point at their page's own
  const auto add = [&](PIICategory c, Decision d, int n) {
    for (int i = 0; i < n; ++i) {
      kept.push_back(finding({c, Rect{0.1, 0.1, 0.1, 0.1}, 0.9f, std::string("x"), "T", {}}));
      all.push_back({0, &kept.back(), d, {}});
    }
  };
  // The largest group is added first and still has to come last, and the single personal name
  // first. The order therefore follows neither the counts nor the order of the input.
  add(PIICategory::manualRedaction, Decision::approved, 9);
  add(PIICategory::phoneNumber, Decision::undecided, 2);
  add(PIICategory::emailAddress, Decision::approved, 3);
  add(PIICategory::emailAddress, Decision::undecided, 1);
  add(PIICategory::iban, Decision::rejected, 1);
  add(PIICategory::personalName, Decision::rejected, 1);
  const auto rows = Overview::categoryRows(all);
  std::vector<PIICategory> order;
  for (const auto& r : rows) order.push_back(r.category);
  EXPECT_EQ(order,
            (std::vector<PIICategory>{PIICategory::personalName, PIICategory::emailAddress, PIICategory::phoneNumber,
                                      PIICategory::iban, PIICategory::manualRedaction}));
  // The numbers after the category are redacted, to decide and left visible, in the order the
  // spoken text reads them.
  EXPECT_EQ(rows[1], (Overview::CategoryRow{PIICategory::emailAddress, 3, 1, 0}));
  // The scale is the largest row's total, here the 9 manual redactions. Without rows it is 1, not
  // 0.
  EXPECT_EQ(Overview::categoryScale(rows), 9);
  EXPECT_EQ(Overview::categoryScale({}), 1);
  EXPECT_EQ(Overview::categoryAccessibilityValue(rows[1]), QStringLiteral("3 redacted, 1 to decide, 0 left visible"));

  // Both widths grow with the text size step and stop at step 2, so step 5 gives the same pair.
  const std::vector<std::pair<int, std::pair<int, int>>> widths = {
      {-1, {102, 25}}, {0, {116, 28}}, {1, {145, 35}}, {2, {174, 42}}, {5, {174, 42}}};
  for (const auto& [step, w] : widths) EXPECT_EQ(Overview::categoryColumnWidths(step), w) << step;
}

TEST(OverviewSummary, DensityOnlyOnPageSeven) {
  std::vector<Overview::CountedFinding> all;
  const auto mail = email();
  // Four entries may point at the same finding, because the density counts entries by page index
  // and does not compare findings.
  for (int i = 0; i < 4; ++i) all.push_back({6, &mail, Decision::undecided, {}});
  const auto d = Overview::Density::of(all, 10);
  EXPECT_EQ(d.scale, 4);
  EXPECT_EQ(d.busiestPage, 6);
  EXPECT_DOUBLE_EQ(d.opacity(6), 1.0);
  // A page without findings keeps a faint 0.06 and so does not vanish from the strip.
  EXPECT_DOUBLE_EQ(d.opacity(0), 0.06);
  EXPECT_EQ(d.note(), QStringLiteral("Most on page 7: 4 findings."));
  EXPECT_EQ(d.accessibilityValue(), QStringLiteral("page 7: 4"));
  // Clicks: clamped to the pages at both ends.
  const std::vector<std::pair<double, std::int64_t>> clicks = {{-5, 0},    {0, 0},   {35.9, 0}, {36, 1},
                                                               {359.9, 9}, {360, 9}, {9999, 9}};
  // Ten pages over a width of 360 give 36 to a page: 35.9 is still page index 0, and 36 is already
  // 1. A click at 360 would work out as 10, so it is held at 9, the last page.
  for (const auto& [x, pageIndex] : clicks) EXPECT_EQ(d.pageAt(x, 360), pageIndex) << x;
  const auto empty = Overview::Density::of({}, 3);
  EXPECT_FALSE(empty.note());
  EXPECT_TRUE(empty.accessibilityValue().isEmpty());
  // With no pages there is nothing to hit, so the result is empty and not index 0.
  EXPECT_FALSE(Overview::Density::of({}, 0).pageAt(10, 100));
}

TEST(OverviewSummary, TalliesBySourceAndOrigin) {
  // One finding for each way of being sorted: a rule's detector, a category found by pattern, a
  // name left to the language model, and a name whose tier is set to deterministic by hand.
  const auto manual = finding({PIICategory::iban, Rect{0.1, 0.1, 0.1, 0.1}, 1.0f, std::nullopt, "Calverin.Rule", {}});
  const auto pattern = finding({PIICategory::iban, Rect{0.1, 0.1, 0.1, 0.1}, 1.0f, std::string("NL91"), "T", {}});
  const auto guess = finding({PIICategory::personalName, Rect{0.1, 0.1, 0.1, 0.1}, 0.8f, std::string("Ann"), "T", {}});
  const auto forced = finding({PIICategory::personalName, Rect{0.1, 0.1, 0.1, 0.1}, 0.8f, std::string("Bo"), "T",
                               DetectionTier::deterministic});
  std::vector<Overview::CountedFinding> all = {{0, &manual, Decision::approved, DecisionOrigin::termRule},
                                               {0, &pattern, Decision::approved, std::nullopt},
                                               {0, &guess, Decision::undecided, std::nullopt},
                                               {0, &forced, Decision::approved, DecisionOrigin::preapproved}};
  const auto sources = Overview::sourceRows(all);
  ASSERT_EQ(sources.size(), 3u);
  // Two, because the tier decides and not the category: the name marked deterministic is counted
  // together with the pattern's IBAN.
  EXPECT_EQ(sources[0], std::make_pair(QStringLiteral("Found by a pattern or checksum"), std::int64_t{2}));
  EXPECT_EQ(sources[1].second, 1);
  EXPECT_EQ(sources[2], std::make_pair(QStringLiteral("Added by you or a rule"), std::int64_t{1}));
  const auto origins = Overview::originRows(all);
  ASSERT_EQ(origins.size(), 3u);
  // The rows have an order of their own. The finding from the term rule is first in `all`, and its
  // row is last.
  EXPECT_EQ(origins[0].first, QStringLiteral("Proposed by a detector, unchanged"));
  EXPECT_EQ(origins[1].first, QStringLiteral("One at a time, by you"));
  EXPECT_EQ(origins[2].first, QStringLiteral("By a term rule"));
  EXPECT_TRUE(Overview::originRows({}).empty());
  // Without findings there are no origin rows, while any source row that is still given must count
  // 0.
  for (const auto& row : Overview::sourceRows({})) EXPECT_EQ(row.second, 0);
}

TEST(OverviewSummary, CountedFindingsLeaveOutUnreadLines) {
  Harness h;
  // Both findings are on the same page, so it is the category that keeps the unread line out and
  // not the page it lies on.
  h.review({pageWith(0, {email(), unread()}), pageWith(1, {})});
  const auto all = Overview::findings(*h.model);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].finding->category(), PIICategory::emailAddress);
}

// The summaries kept page by page are those worked out afresh over every finding, through
// decisions one at a time and over every occurrence, undo, boxes drawn, pages whose findings are
// replaced and a new page list.
TEST(OverviewSummary, KeptPageSharesGiveWhatCountingEveryFindingGives) {
  Harness h;
  const auto mail = [](double y) { return email(0.9f, Rect{0.1, y, 0.2, 0.02}); };
  // The three addresses are one value spread over page indexes 0, 1 and 3. Deciding every
  // occurrence through `a1` therefore changes pages other than its own, and the cache has to
  // notice them all.
  const auto a0 = mail(0.1);
  const auto a1 = mail(0.1);
  const auto a2 = mail(0.3);
  const auto low = name(0.3f, Rect{0.1, 0.5, 0.2, 0.02});
  const auto sure = name(0.99f, Rect{0.1, 0.7, 0.2, 0.02});
  h.review({pageWith(0, {a0, low, unread()}), pageWith(1, {a1, sure}), pageWith(2, {}), pageWith(3, {a2})});
  h.model->rebuildEntities();
  h.model->rebuildDerivedData();
  auto& model = *h.model;
  // Works the summary out from the model as it stands at each call, with nothing kept between
  // calls, and so gives the value the cache is measured against.
  const auto afresh = [&] {
    const auto all = Overview::findings(model);
    const auto pages = static_cast<std::int64_t>(model.units().size());
    return Overview::Summary{Overview::categoryRows(all), Overview::Density::of(all, pages).counts,
                             Overview::sourceRows(all), Overview::originRows(all)};
  };
  struct Step {
    const char* name;
    std::function<void()> act;
  };
  // The steps build on one another and must run in this order: "undone" takes back the decision on
  // every occurrence just before it, and "redone" needs the undo steps that "everything undone"
  // has left to redo.
  const std::vector<Step> steps = {
      {"as read", [] {}},
      {"one redacted", [&] { model.decide(a0.id(), Decision::approved); }},
      {"one left visible", [&] { model.decide(low.id(), Decision::rejected); }},
      {"every occurrence redacted", [&] { model.decideEveryOccurrenceOfFinding(a1.id(), Decision::approved); }},
      {"undone", [&] { h.undo->undo(); }},
      {"toggled", [&] { model.toggleDecision(sure.id()); }},
      {"a box drawn",
       [&] {
         model.markArea(2, Rect{0.5, 0.5, 0.1, 0.1});
       }},
      {"everything undone",
       [&] {
         while (h.undo->canUndo()) h.undo->undo();
       }},
      {"redone", [&] { h.undo->redo(); }},
      {"a page's findings replaced",
       [&] {
         // Changes the page directly, without the model's commands and without decisions for the
         // new findings, so the cache cannot count on being told.
         model.units()[3]->setDetections({mail(0.2), mail(0.4)});
       }},
      {"a new page list",
       [&] {
         // Four pages become two; what was kept for the pages that are gone must not be added in.
         h.review({pageWith(0, {mail(0.1)}), pageWith(1, {sure})});
       }},
  };
  // Declared outside the loop so that one cache lives through every step. A new one each time
  // would count everything afresh and prove nothing.
  Overview::SummaryCache cache;
  for (const auto& step : steps) {
    step.act();
    h.endEvent();
    EXPECT_EQ(cache.summary(model), afresh()) << step.name;
  }
}

TEST(InventoryRowsTest, RowsInFixedOrder) {
  kit::InventoryRecord r;
  // Squares and circles are added up as "Shapes", 2 + 1 = 3. A subtype without a name of its own,
  // such as "Foo", keeps it and gets "annotations" after it.
  r.annotationsBySubtype = {{"Square", 2}, {"Circle", 1}, {"Link", 3}, {"Foo", 1}};
  auto rows = InventoryRows::rows(r);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (InventoryRows::Row{"Foo annotations", "1"}));
  EXPECT_EQ(rows[1], (InventoryRows::Row{"Links", "3"}));
  EXPECT_EQ(rows[2], (InventoryRows::Row{"Shapes", "3"}));

  EXPECT_TRUE(InventoryRows::rows({}).empty());
  kit::InventoryRecord zeroes;
  // A zero count gives no row, and filled-in fields are only mentioned as part of the form-fields
  // row, which is missing here.
  zeroes.invisibleTextRuns = 0;
  zeroes.formFieldsWithValues = 2;
  EXPECT_TRUE(InventoryRows::rows(zeroes).empty());

  kit::InventoryRecord full;
  full.hasTextLayer = true;
  full.invisibleTextRuns = 2;
  full.estimatedRevisions = 3;
  full.infoKeys = {"Title", "Producer"};
  full.hasXMP = true;
  full.attachments = 2;
  full.formFields = 4;
  full.hiddenLayers = 1;
  full.hasJavaScript = true;
  full.pagesWithContentOutsideCropBox = 2;
  full.imageMetadataKinds = {"EXIF", "XMP"};
  QStringList got;
  // Label and value are joined so that one comparison checks the texts and the order together.
  for (const auto& row : InventoryRows::rows(full)) got << row.label + "=" + row.value;
  EXPECT_EQ(got, (QStringList{"Selectable text=Yes", "Invisible text=2 passages", "Earlier saved versions=Up to 3",
                              "Document properties=Title and the app that saved it", "Extra metadata (XMP)=Yes",
                              "Attached files=2", "Form fields=4, all empty", "Hidden layers=1", "Scripts=Yes",
                              "Content past the page edge=2 pages", "Image metadata=EXIF, XMP"}));
  full.formFieldsWithValues = 1;
  // Index 6 is the form-fields row. It said "all empty" as long as no filled-in field was counted.
  EXPECT_EQ(InventoryRows::rows(full)[6].value, QStringLiteral("4, 1 filled in"));
  // The properties keep the order they are given in, and only the first gets a capital letter.
  EXPECT_EQ(InventoryRows::propertyList({"trapped", "title"}), QStringLiteral("Trapped and title"));
  EXPECT_EQ(InventoryRows::plainName("Trapped"), QStringLiteral("Trapped"));
  // Subtypes are matched with their exact case: "Square" counts as a shape, while "square" is
  // treated like an unknown name.
  EXPECT_EQ(InventoryRows::annotationLabel("square"), QStringLiteral("square annotations"));
}

TEST(FileTab, FailingPagesSortedAndSummaryOnlyWhenAllPassed) {
  using kit::VerificationOutcome;
  using kit::VerificationRecord;
  FileTabText::Records records;
  // Eight pages with 2 regions each make the 16 in the summary.
  for (std::int64_t i = 0; i < 8; ++i) records[i] = VerificationRecord(VerificationOutcome::passed(), {"eng"}, 2);
  EXPECT_TRUE(FileTabText::failingRecords(records).empty());
  ASSERT_TRUE(FileTabText::summary(records));
  EXPECT_EQ(FileTabText::summary(records)->regions, 16);
  // The failing pages are set in the order 6, 1, 3 and must come back sorted. A check that did not
  // run is listed along with those that failed, and the labels count from 1.
  records[6] = VerificationRecord(VerificationOutcome::failed({}), {"eng"}, 2);
  records[1] = VerificationRecord(VerificationOutcome::failed({}), {"eng"}, 2);
  records[3] = VerificationRecord(VerificationOutcome::notRun("no time"), {"eng"}, 2);
  std::vector<QString> labels;
  for (const auto& [index, record] : FileTabText::failingRecords(records))
    labels.push_back(FileTabText::pageLabel(index));
  EXPECT_EQ(labels, (std::vector<QString>{"Page 2", "Page 4", "Page 7"}));
  // The summary speaks for the whole document, so it is not given while there are failing pages.
  EXPECT_FALSE(FileTabText::summary(records));
  EXPECT_EQ(FileTabText::outcomeLabel(1), QStringLiteral("The page"));
  EXPECT_EQ(FileTabText::outcomeLabel(5), QStringLiteral("All 5 pages"));
}

TEST(FileTab, GroupedDigest) {
  const QString hex = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
  struct Case {
    QString in, out;
  };
  // The digest is cut to its first 16 characters in groups of four and its last four. That needs
  // at least 20 characters; 19 are shown whole. What precedes the last non-empty part between
  // colons is dropped, so "a:b:" gives "b", while "::" has no such part and stays as it is.
  const std::vector<Case> cases = {
      {"sha256:" + hex, QString::fromUtf8("0123 4567 89ab cdef … cdef")},
      {hex, QString::fromUtf8("0123 4567 89ab cdef … cdef")},
      {"sha256:" + hex.left(20), QString::fromUtf8("0123 4567 89ab cdef … 0123")},
      {"sha256:" + hex.left(19), hex.left(19)},
      {"::", "::"},
      {"", ""},
      {"a:b:", "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileTabText::groupedDigest(c.in), c.out) << c.in.toStdString();
}

TEST(FileTab, ProfileLineAndMarkRows) {
  kit::RedactionProfile profile;
  profile.version = 4;
  profile.dpi = 299.7;
  // The resolution is cut down to a whole number, not rounded: 299.7 reads 299.
  EXPECT_EQ(FileTabText::profileLine(profile), QString::fromUtf8("version 4 · 299 DPI"));

  const auto a = unread({0.1, 0.2, 0.2, 0.02}), b = unread({0.1, 0.4, 0.2, 0.02}), c = unread({0.1, 0.6, 0.2, 0.02});
  auto p = pageWith(2, {a, b, c});
  // Leaving an unread line visible counts as having looked at it. With `a` and `c` settled, one of
  // three is open, and the row must lead to `b` although it is not the first line.
  p->setDecision(Decision::rejected, a.id(), DecisionOrigin::reviewer);
  p->setDecision(Decision::rejected, c.id(), DecisionOrigin::reviewer);
  auto row = FileTabText::markRow(*p, p->recognitionUnreadBoxes());
  ASSERT_TRUE(row);
  EXPECT_EQ(row->text, QStringLiteral("1 of 3 lines to look at"));
  EXPECT_TRUE(row->warning);
  EXPECT_EQ(row->reveal, b.id());
  p->setDecision(Decision::rejected, b.id(), DecisionOrigin::reviewer);
  row = FileTabText::markRow(*p, p->recognitionUnreadBoxes());
  EXPECT_EQ(row->text, QStringLiteral("3 lines, looked at"));
  EXPECT_FALSE(row->warning);
  // With nothing open the row still leads somewhere, namely to the first line.
  EXPECT_EQ(row->reveal, a.id());
}

TEST(SelectionPanelText, HeightsLegendsAndButtons) {
  // The height stops growing at step 2, as the column widths of the overview do.
  const std::vector<std::pair<int, int>> heights = {{-1, 172}, {0, 196}, {1, 245}, {2, 294}, {3, 294}};
  for (const auto& [step, height] : heights) EXPECT_EQ(SelectionSummary::panelHeight(step), height);
  using H = kit::Handling;
  // The three flags say whether the finding is an unread line, whether it lies under a box and
  // whether its confidence is low. A decision outranks them: the rejected case has all three set
  // and still reads "Left visible".
  EXPECT_EQ(SelectionSummary::legend(Decision::approved, false, false, false, H::pseudonymise),
            "Will be pseudonymised");
  EXPECT_EQ(SelectionSummary::legend(Decision::rejected, true, true, true, H::redact), "Left visible");
  EXPECT_EQ(SelectionSummary::legend(Decision::undecided, true, true, false, H::redact), "Under a box");
  EXPECT_EQ(SelectionSummary::legend(Decision::undecided, true, false, false, H::redact), "To look at");
  EXPECT_EQ(SelectionSummary::legend(Decision::undecided, false, false, true, H::redact), "Possible, low confidence");
  EXPECT_EQ(SelectionSummary::legend(Decision::undecided, false, false, false, H::redact), "Needs a decision");

  Harness h;
  const auto f = email();
  const auto box =
      finding({PIICategory::manualRedaction, Rect{0.5, 0.5, 0.1, 0.1}, 1.0f, std::nullopt, "Calverin.Manual", {}});
  const auto textModelLine = unread({0.1, 0.8, 0.3, 0.02}, true);
  h.review({pageWith(0, {f, box, textModelLine})});
  EXPECT_FALSE(SelectionSummary::of(*h.model));
  // An id that belongs to no finding is treated like no selection.
  h.model->setSelection(calverin::platform::Uuid::random());
  EXPECT_FALSE(SelectionSummary::of(*h.model));

  h.model->setSelection(f.id());
  auto s = SelectionSummary::of(*h.model);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->label, QStringLiteral("ann@example.org"));
  EXPECT_EQ(s->pageText, QStringLiteral("p. 1"));
  // The legend and the source of the finding, joined by a dot.
  EXPECT_EQ(s->status, QString::fromUtf8("Needs a decision · Found by a pattern or checksum"));
  EXPECT_EQ(s->decideTitle(), QStringLiteral("Redact"));
  EXPECT_TRUE(s->decideEnabled());
  EXPECT_TRUE(s->hasFindingButtons());

  h.model->setSelection(box.id());
  s = SelectionSummary::of(*h.model);
  // A drawn box has no text to show, so its label stays empty.
  EXPECT_TRUE(s->label.isEmpty());
  EXPECT_TRUE(s->status.endsWith(QString::fromUtf8(" · Added by you or a rule")));

  h.model->setSelection(textModelLine.id());
  s = SelectionSummary::of(*h.model);
  EXPECT_FALSE(s->hasFindingButtons());
  // An unread line gets the legend alone, with no source after it, and an explaining note in place
  // of the buttons.
  EXPECT_EQ(s->status, QStringLiteral("To look at"));
  EXPECT_TRUE(s->note->startsWith(QStringLiteral("Too long for the text model")));

  h.model->setPhase(Phase::exporting(0, 1));
  // The same finding as at the start, where its button was enabled; it is the export phase that
  // now turns both buttons off.
  h.model->setSelection(f.id());
  s = SelectionSummary::of(*h.model);
  EXPECT_FALSE(s->decideEnabled());
  EXPECT_FALSE(s->leaveEnabled());
}

TEST(SelectionPanelText, OccurrenceColoursAndValueButtons) {
  // Filled in by hand, without a model, so that the rules for the value's buttons can be checked
  // on the counts alone.
  SelectionSummary s;
  s.valueID = "v";
  s.reviewing = true;
  struct Case {
    std::int64_t count, redacted, left;
    bool warn, decideEnabled, leaveEnabled;
  };
  // A button is off once it would change nothing: redacting at 3 of 3 redacted, leaving at 3 of 3
  // left. The count warns when the occurrences are decided in part or differently; 1 redacted and
  // 2 left leaves none open and still warns.
  const std::vector<Case> cases = {
      {3, 0, 0, false, true, true},  {3, 2, 0, true, true, true}, {3, 3, 0, false, false, true},
      {3, 0, 3, false, true, false}, {3, 1, 2, true, true, true},
  };
  for (const auto& c : cases) {
    s.occurrences = c.count;
    s.redacted = c.redacted;
    s.left = c.left;
    EXPECT_EQ(s.occurrencesWarn(), c.warn) << c.redacted << "/" << c.left;
    EXPECT_EQ(s.valueDecideEnabled(), c.decideEnabled);
    EXPECT_EQ(s.valueLeaveEnabled(), c.leaveEnabled);
  }
  s.occurrences = 5;
  s.pages = 3;
  EXPECT_EQ(s.occurrenceLong(), QStringLiteral("5 occurrences on 3 pages"));
  EXPECT_EQ(s.occurrenceShort(), QStringLiteral("5 in 3 pages"));
  // The handling changes the wording of the button for the value and of the one for the single
  // finding, tooltip included.
  s.handling = kit::Handling::pseudonymise;
  EXPECT_EQ(s.valueDecideTitle(), QStringLiteral("Pseudonymise All"));
  EXPECT_EQ(s.decideTitle(), QStringLiteral("Pseudonymise"));
  EXPECT_EQ(s.decideTooltip(), QStringLiteral("Pseudonymise this finding (R)"));
  s.occurrences = 1;
  EXPECT_EQ(s.occurrenceFallback(), QStringLiteral("Once in this document"));
  s.valueID.reset();
  // Without a value the text is a single space, not an empty string.
  EXPECT_EQ(s.occurrenceFallback(), QStringLiteral(" "));
}
