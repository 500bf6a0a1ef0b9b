// What the review shows after an export: the first page that did not pass its check, the walk
// over findings still readable in the output, and the receipt's four counts.
#include <gtest/gtest.h>

#include "../../Common/Model/TestSupport.h"
#include "Review/Model/ReviewModelVerification.h"

using namespace calverin;
using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::detect::PIICategory;
using calverin::kit::VerificationOutcome;
using calverin::kit::VerificationRecord;
namespace check = calverin::app::verification;

namespace {

// A reviewing model whose last export's checks a test sets, as an export run would leave them.
class Checked : public ReviewModel {
public:
  explicit Checked(ManualScheduler& clock) : ReviewModel(environment(clock)) {}
  void review(std::vector<std::shared_ptr<ReviewUnit>> pages) {
    setUnits(std::move(pages));
    setPhase(Phase::reviewing());
  }
  void setChecks(std::map<std::int64_t, VerificationRecord> records) {
    verification_ = std::move(records);
    emit verificationChanged();
  }

private:
  static Environment environment(ManualScheduler& clock) {
    Environment env;
    env.scheduler = &clock;
    env.managedConfiguration = [] { return std::optional<calverin::kit::ManagedConfiguration>(); };
    return env;
  }
};

struct Fixture {
  ManualScheduler clock;
  std::unique_ptr<Checked> model = std::make_unique<Checked>(clock);
  void review(std::vector<std::shared_ptr<ReviewUnit>> pages) { model->review(std::move(pages)); }
};

DetectionResult email(double y) {
  return finding({PIICategory::emailAddress, {0.1, y, 0.2, 0.02}, 0.99f, "ann@example.org", "T", {}});
}

// A name the detectors barely believe: below the confidence floor.
DetectionResult faintName(double y) {
  return finding({PIICategory::personalName, {0.1, y, 0.2, 0.02}, 0.01f, "Ann", "T", detect::DetectionTier::fuzzy});
}

VerificationRecord failedAt(const std::vector<std::string>& ids) {
  std::vector<kit::FailedRegionRef> regions;
  for (const auto& id : ids) regions.push_back({id, "email_address"});
  return VerificationRecord(VerificationOutcome::failed(std::move(regions)), {}, 0);
}

VerificationRecord passed() { return VerificationRecord(VerificationOutcome::passed(), {}, 1); }
VerificationRecord notRun() { return VerificationRecord(VerificationOutcome::notRun("no recognition"), {}, 0); }

// A page whose recognition left `lines` lines unread: one unread-text note per line.
std::shared_ptr<ReviewUnit> pageWithUnreadLines(std::int64_t index, int lines) {
  auto a = analysis(index, {});
  a.coverage.unreadLineCount = lines;
  for (int i = 0; i < lines; ++i) a.coverage.unreadLineBounds.push_back({0.1, 0.1 * (i + 1), 0.5, 0.02});
  return std::make_shared<ReviewUnit>(a);
}

std::int64_t row(const std::vector<check::ReceiptRow>& rows, const char* label) {
  for (const auto& [name, count] : rows)
    if (name == QLatin1String(label)) return count;
  ADD_FAILURE() << "no receipt row " << label;
  return -1;
}

}  // namespace

TEST(Verification, TheFirstPageThatDidNotPassIsNamed) {
  Fixture h;
  h.review({page(0, {})});
  EXPECT_FALSE(check::firstFailedVerification(*h.model)) << "before any export";

  h.model->setChecks({{4, passed()}, {2, notRun()}, {7, failedAt({"x"})}});
  const auto first = check::firstFailedVerification(*h.model);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->first, 2);
  EXPECT_EQ(first->second, notRun());

  h.model->setChecks({{1, passed()}, {3, passed()}});
  EXPECT_FALSE(check::firstFailedVerification(*h.model)) << "every page passed";
  h.model->setChecks({{1, passed()}, {3, failedAt({})}});
  ASSERT_TRUE(check::firstFailedVerification(*h.model));
  EXPECT_EQ(check::firstFailedVerification(*h.model)->first, 3);

  // Closing the document drops the last export's checks.
  h.model->closeDocument();
  EXPECT_TRUE(h.model->verification().empty());
}

// A page that passed in its pictures but whose text layer still reads a value shows that check:
// the refusal names it, so the review shows its places too.
TEST(Verification, APageShowsTheCheckItsRefusalNames) {
  struct Case {
    const char* what;
    VerificationRecord first, after;
    std::optional<VerificationRecord> textLayer;
    VerificationRecord shown;
  };
  const std::vector<Case> cases{
      {"all passed", passed(), passed(), passed(), passed()},
      {"no text layer", passed(), passed(), std::nullopt, passed()},
      {"the picture", failedAt({"a"}), failedAt({"b"}), failedAt({"c"}), failedAt({"a"})},
      {"after writing", passed(), failedAt({"b"}), failedAt({"c"}), failedAt({"b"})},
      {"the text layer", passed(), passed(), failedAt({"c"}), failedAt({"c"})},
      {"text layer not run", passed(), passed(), notRun(), notRun()},
  };
  for (const auto& c : cases) {
    kit::UnitRecord unit;
    unit.verification = c.first;
    unit.verificationAfterWrite = c.after;
    unit.textLayerVerification = c.textLayer;
    EXPECT_EQ(check::shownCheck(unit), c.shown) << c.what;
  }
}

TEST(Verification, FindingsFoundInTheOutputAreWalkedInPageOrderAndWrap) {
  Fixture h;
  const auto a = email(0.1), b = email(0.3), c = email(0.1), d = email(0.5);
  h.review({page(0, {a, b}), page(1, {}), page(2, {c, d})});
  check::showNextFoundInOutput(*h.model);
  EXPECT_FALSE(h.model->selection()) << "nothing found in the output: nothing happens";

  // Ids that do not parse or that no page holds are skipped; records of pages that passed or
  // were not checked add nothing, however they are filled.
  VerificationRecord notChecked = notRun();
  notChecked.outcome.regions = {{d.id().toString(), "email_address"}};
  // A page's record naming a box of another page (a value it decided there) sends nobody to that
  // page; a region named twice is one place.
  h.model->setChecks({{2, failedAt({c.id().toString(), "not-an-id", platform::Uuid::random().toString(),
                                    a.id().toString(), c.id().toString()})},
                      {0, failedAt({b.id().toString()})},
                      {1, notChecked}});
  std::vector<platform::Uuid> walked;
  for (const auto& where : check::refusedPlaces(*h.model)) {
    ASSERT_TRUE(where.finding);
    walked.push_back(*where.finding);
  }
  EXPECT_EQ(walked, (std::vector<platform::Uuid>{b.id(), c.id()}));

  struct Step {
    std::optional<platform::Uuid> before;
    platform::Uuid after;
  };
  const std::vector<Step> steps{
      {std::nullopt, b.id()},  // nothing selected: the first
      {b.id(), c.id()},
      {c.id(), b.id()},  // the last wraps to the first
      {a.id(), b.id()},  // a selection outside the list: the first
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    h.model->setSelection(steps[i].before);
    check::showNextFoundInOutput(*h.model);
    EXPECT_EQ(h.model->selection(), steps[i].after) << "step " << i;
  }
  EXPECT_EQ(h.model->currentIndex(), 0) << "the finding's page is brought into view";
  check::showNextFoundInOutput(*h.model);
  EXPECT_EQ(h.model->currentIndex(), 2);

  // One found finding: the walk stays on it.
  h.model->setChecks({{0, failedAt({a.id().toString()})}});
  check::showNextFoundInOutput(*h.model);
  check::showNextFoundInOutput(*h.model);
  EXPECT_EQ(h.model->selection(), a.id());
}

TEST(Verification, TheRefusalSentenceNamesEachPlaceOnce) {
  Fixture h;
  const auto a = email(0.1);
  const auto name = finding({PIICategory::personalName, {0.1, 0.2, 0.2, 0.02}, 0.99f, "Ann Lee", "T", {}});
  h.review({page(0, {a}), page(1, {name}), page(2, {})});
  EXPECT_FALSE(check::refusalSentence(*h.model));
  h.model->setChecks({{0, failedAt({a.id().toString()})}, {1, failedAt({name.id().toString()})}});
  const auto places = check::refusedPlaces(*h.model);
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(check::place(places[0]), QStringLiteral("page 1, Email address"));
  EXPECT_EQ(check::place(places[1]), QStringLiteral("page 2, Name"));
  EXPECT_EQ(check::refusalSentence(*h.model).value_or(QString()).toStdString(),
            "Refused at page 1, Email address; page 2, Name.");

  // The region that decided a value on page 1, named by every page's record as a production that
  // looks for the value everywhere would: page 1 alone, once.
  h.model->setChecks(
      {{0, failedAt({a.id().toString()})}, {1, failedAt({a.id().toString()})}, {2, failedAt({a.id().toString()})}});
  EXPECT_EQ(check::refusalSentence(*h.model).value_or(QString()).toStdString(), "Refused at page 1, Email address.");
}

// A decided value read outside every box: the page whose check read it, where it was read, and
// its words selected there so the person can redact them.
TEST(Verification, AValueReadOutsideEveryBoxIsShownWhereItWasRead) {
  Fixture h;
  const auto a = email(0.1);
  auto second = analysis(1, {});
  second.textLayer = {{"Dear", {0.10, 0.40, 0.05, 0.02}},
                      {"Ann", {0.16, 0.40, 0.04, 0.02}},
                      {"Lee", {0.21, 0.40, 0.04, 0.02}},
                      {"today", {0.26, 0.40, 0.06, 0.02}}};
  h.review({page(0, {a}), std::make_shared<ReviewUnit>(second), page(2, {})});
  VerificationRecord read = failedAt({});
  read.outcome.regions = {{"", "personal_name", {0.16, 0.40, 0.09, 0.02}}};
  h.model->setChecks({{0, failedAt({a.id().toString()})}, {1, read}});
  const auto places = check::refusedPlaces(*h.model);
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[1].page, 1);
  EXPECT_FALSE(places[1].finding);
  EXPECT_EQ(check::place(places[1]), QStringLiteral("page 2, Name outside every box"));
  EXPECT_EQ(check::refusalSentence(*h.model).value_or(QString()).toStdString(),
            "Refused at page 1, Email address; page 2, Name outside every box.");

  check::showNextFoundInOutput(*h.model);
  EXPECT_EQ(h.model->selection(), a.id());
  EXPECT_EQ(h.model->currentIndex(), 0);
  check::showNextFoundInOutput(*h.model);
  EXPECT_FALSE(h.model->selection());
  EXPECT_EQ(h.model->currentIndex(), 1);
  ASSERT_TRUE(h.model->textSelection());
  EXPECT_EQ(h.model->textSelection()->page, 1);
  EXPECT_EQ(h.model->textSelection()->text, "Ann Lee");
  check::showNextFoundInOutput(*h.model);
  EXPECT_EQ(h.model->selection(), a.id()) << "the walk wraps";
}

// What the check read where the review showed nothing (no box, no finding) is offered to be
// decided in the review: each place becomes a finding of its page still to decide, with the words
// read there as its text; a place a finding covers already, and a box that still reads, are not.
TEST(Verification, PlacesTheReviewNeverShowedBecomeFindingsToDecide) {
  Fixture h;
  const auto a = email(0.1);
  auto second = analysis(1, {});
  second.textLayer = {{"PO", {0.10, 0.40, 0.03, 0.02}},
                      {"Box", {0.14, 0.40, 0.04, 0.02}},
                      {"417", {0.19, 0.40, 0.04, 0.02}},
                      {"Ann", {0.10, 0.60, 0.04, 0.02}}};
  const auto ann = finding({PIICategory::personalName, {0.10, 0.60, 0.04, 0.02}, 0.99f, "Ann", "T", {}});
  second.detections = {ann};
  h.review({page(0, {a}), std::make_shared<ReviewUnit>(second), page(2, {})});
  VerificationRecord read = failedAt({});
  read.outcome.regions = {{"", "postal_address", {0.10, 0.40, 0.13, 0.02}},
                          {"", "personal_name", {0.10, 0.60, 0.04, 0.02}}};
  h.model->setChecks({{0, failedAt({a.id().toString()})}, {1, read}});
  EXPECT_EQ(check::refusalSentence(*h.model).value_or(QString()).toStdString(),
            "Refused at page 1, Email address; page 2, Postal address outside every box; page 2, Name outside "
            "every box.");
  ASSERT_EQ(check::placesNoFindingCovers(*h.model).size(), 1u);

  const auto before = h.model->units()[1]->detections().size();
  const auto made = h.model->decideRefusedPlaces();
  ASSERT_EQ(made.size(), 1u);
  const auto& page = *h.model->units()[1];
  EXPECT_EQ(page.detections().size(), before + 1);
  const auto* added = page.detection(made.front());
  ASSERT_TRUE(added);
  EXPECT_EQ(added->category(), PIICategory::postalAddress);
  EXPECT_EQ(added->matchedText(), std::optional<std::string>("PO Box 417"));
  EXPECT_EQ(page.decision(made.front()), Decision::undecided);
  EXPECT_EQ(h.model->selection(), made.front());
  EXPECT_EQ(h.model->currentIndex(), 1);
  // Decided through its finding now: nothing more to add.
  EXPECT_TRUE(check::placesNoFindingCovers(*h.model).empty());
  EXPECT_TRUE(h.model->decideRefusedPlaces().empty());
}

// A value read where the page has no words to select (over a figure): the walk still goes on from
// there to the places after it, and reaches every one before it wraps.
TEST(Verification, TheWalkGoesOnPastAPlaceWithNothingToSelect) {
  Fixture h;
  const auto a = email(0.1), b = email(0.5), d = email(0.3);
  auto figure = analysis(1, {});
  figure.textLayer = {{"Fig.", {0.10, 0.80, 0.04, 0.02}}};
  auto text = analysis(2, {});
  text.textLayer = {{"Ann", {0.16, 0.40, 0.04, 0.02}}, {"Lee", {0.21, 0.40, 0.04, 0.02}}};
  h.review({page(0, {a, b}), std::make_shared<ReviewUnit>(figure), std::make_shared<ReviewUnit>(text), page(3, {d})});
  VerificationRecord overFigure = failedAt({});
  overFigure.outcome.regions = {{"", "personal_name", {0.50, 0.30, 0.03, 0.02}}};
  VerificationRecord inText = failedAt({});
  inText.outcome.regions = {{"", "personal_name", {0.16, 0.40, 0.09, 0.02}}};
  h.model->setChecks(
      {{0, failedAt({a.id().toString()})}, {1, overFigure}, {2, inText}, {3, failedAt({d.id().toString()})}});
  ASSERT_EQ(check::refusedPlaces(*h.model).size(), 4u);

  // Each place in turn, and then the first again: a box selected, else the words read there.
  struct Step {
    std::int64_t page;
    std::optional<platform::Uuid> selected;
    std::optional<bool> wordsSelected;
  };
  const std::vector<Step> steps{{0, a.id(), std::nullopt},
                                {1, std::nullopt, false},
                                {2, std::nullopt, true},
                                {3, d.id(), std::nullopt},
                                {0, a.id(), std::nullopt}};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    check::showNextFoundInOutput(*h.model);
    EXPECT_EQ(h.model->currentIndex(), steps[i].page) << "step " << i;
    EXPECT_EQ(h.model->selection(), steps[i].selected) << "step " << i;
    if (steps[i].wordsSelected) {
      EXPECT_EQ(h.model->textSelection().has_value(), *steps[i].wordsSelected) << "step " << i;
    }
  }
  // Nothing selected since: on from the place shown last. A box the person selected meanwhile: on
  // from it when it is a place, else from the first.
  h.model->setSelection(std::nullopt);
  check::showNextFoundInOutput(*h.model);
  EXPECT_EQ(h.model->currentIndex(), 1);
  h.model->setSelection(d.id());
  check::showNextFoundInOutput(*h.model);
  EXPECT_EQ(h.model->selection(), a.id());
  h.model->setSelection(b.id());
  check::showNextFoundInOutput(*h.model);
  EXPECT_EQ(h.model->selection(), a.id());
}

TEST(Verification, TheReceiptCountsWhatTheExportRedactsLeavesFindsAndCouldNotCheck) {
  Fixture h;
  const auto approved = email(0.1);
  const auto rejected = email(0.3);
  const auto undecided = email(0.5);
  const auto faint = faintName(0.7);
  h.review({page(0, {approved, rejected, undecided, faint}), pageWithUnreadLines(1, 2), page(2, {})});
  ASSERT_EQ(kit::Confidence::tier(faint), kit::Confidence::Tier::belowFloor);
  auto& first = *h.model->units()[0];
  first.setDecision(Decision::approved, approved.id(), DecisionOrigin::reviewer);
  first.setDecision(Decision::rejected, rejected.id(), DecisionOrigin::reviewer);
  ASSERT_EQ(h.model->units()[1]->detections().size(), 2u) << "the unread lines are notes on the page";

  // Approved counts, undecided above the floor counts (the export's default), the rejected
  // finding and the faint one stay visible; the page of unread lines adds only to "Not checked".
  EXPECT_EQ(check::redactedCount(*h.model), 2);
  EXPECT_EQ(check::unreadLineCount(*h.model), 2);
  auto rows = check::receiptCounts(*h.model);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].first, "Redacted");
  EXPECT_EQ(rows[1].first, "Left visible");
  EXPECT_EQ(rows[2].first, "Found in output");
  EXPECT_EQ(rows[3].first, "Not checked");
  EXPECT_EQ(row(rows, "Redacted"), 2);
  EXPECT_EQ(row(rows, "Left visible"), 2);
  EXPECT_EQ(row(rows, "Found in output"), 0) << "before any export";
  EXPECT_EQ(row(rows, "Not checked"), 2);

  // A failed page adds its regions; a page whose check did not run adds nothing.
  h.model->setChecks({{0, failedAt({approved.id().toString(), "b", "c"})}, {1, notRun()}, {2, passed()}});
  EXPECT_EQ(row(check::receiptCounts(*h.model), "Found in output"), 3);

  // Deciding the rest moves the counts with it: nothing is cached.
  first.setDecision(Decision::approved, faint.id(), DecisionOrigin::reviewer);
  first.setDecision(Decision::rejected, undecided.id(), DecisionOrigin::reviewer);
  rows = check::receiptCounts(*h.model);
  EXPECT_EQ(row(rows, "Redacted"), 2);
  EXPECT_EQ(row(rows, "Left visible"), 2);
}
