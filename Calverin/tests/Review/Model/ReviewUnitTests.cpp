/*
 * Checks how one page's unit turns an analysis into findings and how later edits change it.
 * Construction filters and sorts the findings and gives each an undecided entry; after that,
 * decisions, bounds and categories are changed by finding id, and the lists of undecided,
 * unsettled and acted-on findings are worked out from that state. Rectangles are fractions of the
 * page measured from its top left corner, so the edge cases can be checked by hand. The last tests
 * cover what listeners see when a decision changes.
 */
#include <gtest/gtest.h>

#include "../../Common/Model/TestSupport.h"

using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::detect::DetectionTier;
using calverin::detect::PIICategory;
using calverin::detect::Rect;

namespace {

// The detector name matters as much as the category: a unit keeps this one as a text model box,
// while unread text under the name "Other" is dropped when the unit is made.
DetectionResult textModelUnread(Rect bounds) {
  return finding({PIICategory::unreadText, bounds, 0, std::nullopt, "TextModel.unread_text", std::nullopt});
}

}  // namespace

TEST(ReviewUnit, NeedsADecisionByTierAndConfidence) {
  // An empty `tier` leaves the tier to the category; a given one overrides it.
  struct Case {
    const char* what;
    PIICategory category;
    float confidence;
    std::optional<DetectionTier> tier;
    bool needs;
  };
  // For the fuzzy tier 0.3 is the lowest confidence that still asks for a decision, so 0.29 does
  // not. The deterministic tier ignores confidence: an email address at 0.01 still asks, but the
  // same category overridden to fuzzy at 0.2 does not.
  const std::vector<Case> cases{
      {"fuzzy at 0.3", PIICategory::personalName, 0.3f, DetectionTier::fuzzy, true},
      {"fuzzy at 0.29", PIICategory::personalName, 0.29f, DetectionTier::fuzzy, false},
      {"deterministic category at any confidence", PIICategory::emailAddress, 0.01f, std::nullopt, true},
      {"deterministic category overridden to fuzzy", PIICategory::emailAddress, 0.2f, DetectionTier::fuzzy, false},
      {"unread text never", PIICategory::unreadText, 1.0f, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto d = finding({c.category, {0.1, 0.1, 0.1, 0.1}, c.confidence, "x", "T", c.tier});
    auto unit = page(0, {d});
    EXPECT_EQ(unit->undecidedFindings().size(), c.needs ? 1u : 0u) << c.what;
    // Under "handle" an undecided finding is acted on exactly when it needs a decision.
    EXPECT_EQ(unit->detectionsActedOn(UndecidedPolicy::handle).size(), c.needs ? 1u : 0u) << c.what;
    EXPECT_TRUE(unit->detectionsActedOn(UndecidedPolicy::leaveVisible).empty()) << c.what;
  }
}

TEST(ReviewUnit, AFindingWithoutADecisionEntryCountsAsUndecided) {
  const auto d = finding();
  auto unit = page(0, {d});
  // Takes away the entry made at construction. A missing entry has to read as undecided, or the
  // finding would drop out of both lists and be left on the page unnoticed.
  unit->setDecisions({});
  EXPECT_EQ(unit->decision(d.id()), Decision::undecided);
  EXPECT_EQ(unit->undecidedFindings().size(), 1u);
  EXPECT_EQ(unit->detectionsActedOn(UndecidedPolicy::handle).size(), 1u);
}

TEST(ReviewUnit, ChangingCategoryKeepsTheConfidenceTier) {
  const auto d = finding({PIICategory::emailAddress, {0.1, 0.1, 0.1, 0.1}, 0.2f, "a@b.org", "T", std::nullopt});
  auto unit = page(0, {d});
  ASSERT_EQ(unit->undecidedFindings().size(), 1u);
  unit->setCategory(PIICategory::personalName, d.id());
  EXPECT_EQ(unit->detections().front().category(), PIICategory::personalName);
  // The email address was deterministic by its category, so it needed a decision at 0.2. The
  // change writes that tier down as an override; judged as fuzzy, 0.2 would fall below 0.3 and the
  // finding would leave the undecided list.
  EXPECT_EQ(unit->detections().front().tierOverride(), DetectionTier::deterministic);
  EXPECT_EQ(unit->undecidedFindings().size(), 1u);
}

TEST(ReviewUnit, TextModelUnreadBoxIsLockedAndNeverActedOn) {
  const auto box = textModelUnread({0.2, 0.2, 0.3, 0.05});
  auto unit = page(0, {box});
  ASSERT_EQ(unit->detections().size(), 1u);
  const auto id = unit->detections().front().id();
  EXPECT_TRUE(unit->isLocked(id));
  // A decision on a locked finding is ignored without an error, so a caller has to ask isLocked to
  // know that it will not take.
  unit->setDecision(Decision::approved, id, DecisionOrigin::reviewer);
  EXPECT_EQ(unit->decision(id), Decision::undecided);
  EXPECT_TRUE(unit->detectionsActedOn(UndecidedPolicy::handle).empty());
  EXPECT_TRUE(unit->undecidedFindings().empty());
  EXPECT_EQ(unit->textModelUnreadBoxes().size(), 1u);
  EXPECT_EQ(unit->unreadBoxes().size(), 1u);
  EXPECT_TRUE(unit->recognitionUnreadBoxes().empty());
}

TEST(ReviewUnit, MakingAUnitFiltersTextModelBoxesAndAddsCoverageBoxes) {
  // The kept box runs from 0.1 to 0.5 across. The box starting at 0.42 ends at 0.52, so 0.08 of
  // its 0.1 width, or 80%, lies inside, which is not enough to make it a duplicate.
  auto a =
      analysis(0, {textModelUnread({0, 0, 1, 1}),           // whole page: dropped
                   textModelUnread({0.1, 0.5, 0.4, 0.1}),   // kept
                   textModelUnread({0.1, 0.5, 0.38, 0.1}),  // 100% inside the kept one: dropped
                   textModelUnread({0.42, 0.5, 0.1, 0.1}),  // 80% inside: kept
                   textModelUnread({0.3, 0.3, 0, 0.1}),     // no area: dropped
                   finding({PIICategory::unreadText, {0.5, 0.05, 0.1, 0.1}, 0, std::nullopt, "Other", {}}), finding()});
  // The second entry has three numbers instead of four, so it forms no rectangle and is skipped.
  a.coverage.unreadLineBounds = {{0.1, 0.9, 0.5, 0.02}, {0.1, 0.2, 0.5}};
  ReviewUnit unit(a);
  // The four are two text model boxes, the ordinary finding and one coverage box. The unread text
  // from "Other" is not among them.
  ASSERT_EQ(unit.detections().size(), 4u);
  EXPECT_EQ(unit.textModelUnreadBoxes().size(), 2u);
  const auto coverage = unit.recognitionUnreadBoxes();
  ASSERT_EQ(coverage.size(), 1u);
  EXPECT_EQ(coverage[0].detectorID(), "MurkveilCore.CoverageMap");
  EXPECT_EQ(coverage[0].bounds(), (Rect{0.1, 0.9, 0.5, 0.02}));
  // Sorted by top edge, every entry undecided.
  for (std::size_t i = 1; i < unit.detections().size(); ++i)
    EXPECT_LE(unit.detections()[i - 1].bounds().minY(), unit.detections()[i].bounds().minY());
  EXPECT_EQ(unit.decisions().size(), 4u);
  EXPECT_EQ(unit.pointSize().width, 612);
  EXPECT_EQ(unit.pointSize().height, 792);
}

TEST(ReviewUnit, PointSizeAtZeroDpiEqualsPixelSize) {
  auto a = analysis(0, {});
  // Converting pixels to points divides by the resolution, so zero needs its own answer: the pixel
  // size unchanged.
  a.renderedAtDPI = 0;
  ReviewUnit unit(a);
  EXPECT_EQ(unit.pointSize(), a.pixelSize);
}

TEST(ReviewUnit, MarkableHoldsTextLayerWordsThenUncoveredRecognisedWords) {
  auto a = analysis(0, {});
  a.textLayer = {{"Ann", {0.1, 0.1, 0.1, 0.02}}, {"", {0.5, 0.5, 0.1, 0.1}}};
  // The recognised "Ann" spans 0.11 to 0.19, inside the text layer's word from 0.1 to 0.2, so it
  // is not offered a second time. "Bob" has no such word over it and is added after the text
  // layer's words; entries with empty text are left out.
  a.textRegions = {{calverin::platform::Uuid::random(), "Ann", {0.11, 0.1, 0.08, 0.02}},
                   {calverin::platform::Uuid::random(), "Bob", {0.6, 0.6, 0.1, 0.02}},
                   {calverin::platform::Uuid::random(), "", {0.7, 0.7, 0.1, 0.02}}};
  ReviewUnit unit(a);
  EXPECT_EQ(unit.words().size(), 2u);
  ASSERT_EQ(unit.markable().size(), 2u);
  EXPECT_EQ(unit.markable()[0].text, "Ann");
  EXPECT_EQ(unit.markable()[1].text, "Bob");
  EXPECT_EQ(unit.wordBounds().size(), 4u);
}

// The export checks a page in the directions its text runs: those of its read words and of its
// text layer, kept whether the page was built from a copy of its analysis or took it over.
TEST(ReviewUnit, KeepsTheDirectionsAndSlantsOfItsText) {
  auto a = analysis(0, {});
  a.textRegions = {{calverin::platform::Uuid::random(), "Ann", {0.1, 0.1, 0.02, 0.1}, 3},
                   {calverin::platform::Uuid::random(), "", {0.3, 0.1, 0.02, 0.1}, 2},
                   {calverin::platform::Uuid::random(), "Bob", {0.5, 0.5, 0.1, 0.02}}};
  a.textLayer = {{"IBAN", {0.6, 0.1, 0.02, 0.1}, 1},
                 {"Daan", {0.2, 0.7, 0.05, 0.04}, 0, 30.0, 0},
                 {"Mulder", {0.26, 0.66, 0.06, 0.05}, 0, 30.0, 0},
                 {"Phone", {0.2, 0.8, 0.1, 0.02}}};
  // 3 comes from the region "Ann" and 1 from "IBAN"; the 2 belongs to a region with empty text.
  // Results are sorted, and unturned text adds no 0. The two words at 30 degrees give one angle.
  ASSERT_EQ(a.textTurns(), (std::vector<int>{1, 3}));  // an unread region says nothing
  ASSERT_EQ(a.textAngles(), (std::vector<double>{30}));
  const ReviewUnit copied(a);
  EXPECT_EQ(copied.textTurns(), a.textTurns());
  EXPECT_EQ(copied.textAngles(), a.textAngles());
  // Compared with literal values, since `a` has been moved from and can no longer serve as the
  // reference.
  const ReviewUnit moved(std::move(a));
  EXPECT_EQ(moved.textTurns(), (std::vector<int>{1, 3}));
  EXPECT_EQ(moved.textAngles(), (std::vector<double>{30}));

  const ReviewUnit straight(analysis(1, {}));
  EXPECT_TRUE(straight.textTurns().empty());
  EXPECT_TRUE(straight.textAngles().empty());
}

TEST(ReviewUnit, SettledByDecisionAreaOrAnApprovedBoxCoveringNinetyEightPercent) {
  // Lines recognition could not read come from the coverage record.
  auto withLines = [](std::vector<std::vector<double>> lines, std::vector<DetectionResult> others) {
    auto a = analysis(0, std::move(others));
    a.coverage.unreadLineBounds = std::move(lines);
    return std::make_shared<ReviewUnit>(a);
  };
  // The line is 0.5 wide, so 0.49 covers exactly 98% of it and 0.4895 only 97.9%. The two boxes
  // sit on either side of the limit.
  const auto cover98 = finding({PIICategory::manualRedaction, {0.1, 0.1, 0.49, 0.1}, 1, std::nullopt, "M", {}});
  const auto cover979 = finding({PIICategory::manualRedaction, {0.1, 0.1, 0.4895, 0.1}, 1, std::nullopt, "M", {}});

  auto unit = withLines({{0.1, 0.1, 0.5, 0.1}, {0.1, 0.5, 0.5, 0}}, {cover98});
  const auto lines = unit->recognitionUnreadBoxes();
  // A coverage line without height is kept as a finding, unlike a text model box without area, and
  // then counts as settled from the start.
  ASSERT_EQ(lines.size(), 2u);
  const auto& line = lines[0];
  // The box already lies over the line but is still undecided; covering counts only once the box
  // is approved.
  EXPECT_FALSE(unit->isSettled(line));
  EXPECT_TRUE(unit->isSettled(lines[1])) << "no area";
  EXPECT_EQ(unit->unsettledFindings().size(), 1u);
  unit->setDecision(Decision::approved, cover98.id(), DecisionOrigin::reviewer);
  EXPECT_TRUE(unit->isSettled(line));
  EXPECT_TRUE(unit->unsettledFindings().empty());

  auto other = withLines({{0.1, 0.1, 0.5, 0.1}}, {cover979});
  other->setDecision(Decision::approved, cover979.id(), DecisionOrigin::reviewer);
  EXPECT_FALSE(other->isSettled(other->recognitionUnreadBoxes()[0]));
  EXPECT_EQ(other->unsettledFindings().size(), 1u);

  // An approved unread line settles nothing, and decided unread lines are not counted.
  auto third = withLines({{0.1, 0.1, 0.5, 0.1}, {0.1, 0.1, 0.5, 0.1}}, {});
  // The two lines have equal bounds, so the approved one covers the other fully. That it still
  // does not settle it shows that unread lines are left out as cover, whatever their size.
  const auto twins = third->recognitionUnreadBoxes();
  third->setDecision(Decision::approved, twins[1].id(), DecisionOrigin::reviewer);
  EXPECT_FALSE(third->isSettled(twins[0]));
  EXPECT_EQ(third->decidedCount(), 0);
}

TEST(ReviewUnit, WholePageBoxNeedsMoreThanNinetyEightPercentBothWays) {
  // Each side is measured by itself, not the area: 0.99 by 0.985 is about 97.5% of the page and
  // still counts. The other box has full height but a width of exactly 0.98, which is not more
  // than the limit.
  const auto big = finding({PIICategory::manualRedaction, {0, 0, 0.99, 0.985}, 1, std::nullopt, "M", {}});
  const auto edge = finding({PIICategory::manualRedaction, {0, 0, 0.98, 1}, 1, std::nullopt, "M", {}});
  auto a = page(0, {big});
  a->setDecision(Decision::approved, big.id(), DecisionOrigin::reviewer);
  EXPECT_TRUE(a->hasWholePageBox());
  auto b = page(0, {edge});
  b->setDecision(Decision::approved, edge.id(), DecisionOrigin::reviewer);
  EXPECT_FALSE(b->hasWholePageBox());
}

TEST(ReviewUnit, SetBoundsKeepsOnlyThePartOnThePage) {
  const auto d = finding();
  auto unit = page(0, {d});
  // The rectangle would reach 1.2 across and 1.1 down; cut at the page edge, 0.1 is left each way.
  // The tolerance allows for rounding in that subtraction.
  unit->setBounds({0.9, 0.9, 0.3, 0.2}, d.id());
  EXPECT_NEAR(unit->detections()[0].bounds().width, 0.1, 1e-12);
  EXPECT_NEAR(unit->detections()[0].bounds().height, 0.1, 1e-12);
  const Rect kept = unit->detections()[0].bounds();
  // The first lies wholly off the page, the second keeps a strip only 0.001 wide after cutting,
  // and the third is 0.0019 high. Each is ignored as a whole, so the earlier bounds stay.
  for (const Rect& ignored : {Rect{1.5, 1.5, 0.2, 0.2}, Rect{0.999, 0.5, 0.3, 0.2}, Rect{0.5, 0.5, 0.2, 0.0019}}) {
    unit->setBounds(ignored, d.id());
    EXPECT_EQ(unit->detections()[0].bounds(), kept);
  }
  // A rectangle drawn from its far corner is standardised.
  unit->setBounds({0.5, 0.5, -0.2, -0.1}, d.id());
  const Rect flipped = unit->detections()[0].bounds();
  EXPECT_NEAR(flipped.x, 0.3, 1e-12);
  EXPECT_NEAR(flipped.y, 0.4, 1e-12);
  EXPECT_NEAR(flipped.width, 0.2, 1e-12);
  EXPECT_NEAR(flipped.height, 0.1, 1e-12);
}

TEST(ReviewUnit, InsertKeepsOrderForEqualTopsAndRecordsOriginOnlyWhenApproved) {
  auto unit = page(0, {});
  const auto a = finding({PIICategory::manualRedaction, {0.1, 0.3, 0.1, 0.1}, 1, std::nullopt, "M", {}});
  const auto b = finding({PIICategory::manualRedaction, {0.5, 0.3, 0.1, 0.1}, 1, std::nullopt, "M", {}});
  const auto c = finding({PIICategory::manualRedaction, {0.5, 0.1, 0.1, 0.1}, 1, std::nullopt, "M", {}});
  // The second argument says whether the finding goes in approved. `a` and `b` share the top edge
  // 0.3, so the later one goes behind the earlier; `c` at 0.1 comes first although it is inserted
  // last.
  unit->insert(a, true, DecisionOrigin::find);
  unit->insert(b, false, DecisionOrigin::find);
  unit->insert(c, true, DecisionOrigin::reviewer);
  ASSERT_EQ(unit->detections().size(), 3u);
  EXPECT_EQ(unit->detections()[0].id(), c.id());
  EXPECT_EQ(unit->detections()[1].id(), a.id());
  EXPECT_EQ(unit->detections()[2].id(), b.id());
  EXPECT_EQ(unit->origins().at(a.id()), DecisionOrigin::find);
  EXPECT_FALSE(unit->origins().contains(b.id()));
}

TEST(ReviewUnit, UndecidedDropsTheOriginKeepsTheReasonCodeRemoveDropsAll) {
  const auto d = finding();
  auto unit = page(0, {d});
  unit->setDecision(Decision::approved, d.id(), DecisionOrigin::reviewer);
  unit->setReasonCode("S.40", d.id());
  // Origin and reason code have different lifetimes: going back to undecided forgets who decided,
  // but the code stays until the finding itself is removed.
  unit->setDecision(Decision::undecided, d.id(), DecisionOrigin::reviewer);
  EXPECT_FALSE(unit->origins().contains(d.id()));
  EXPECT_EQ(unit->reasonCodes().at(d.id()), "S.40");
  unit->remove(d.id());
  EXPECT_TRUE(unit->detections().empty());
  EXPECT_FALSE(unit->decisions().contains(d.id()));
  EXPECT_FALSE(unit->reasonCodes().contains(d.id()));
}

// Whoever redraws a page when its decisions change sees the page's whole new state, origin
// included, so what the viewer works out from it then still holds once the decision is made.
TEST(ReviewUnit, ADecisionIsAnnouncedWithItsOriginInPlace) {
  const auto d = finding();
  auto unit = page(0, {d});
  std::optional<calverin::kit::PageReviewState> seen;
  std::uint64_t seenRevision = 0;
  // The state is captured inside the signal and compared once the call has returned. Anything
  // changed after the signal, the origin or the revision included, would make the two differ.
  QObject::connect(unit.get(), &ReviewUnit::decisionsChanged, [&] {
    seen = unit->state();
    seenRevision = unit->stateRevision();
  });
  struct Step {
    const char* what;
    Decision decision;
    DecisionOrigin origin;
  };
  // The steps run in order on one unit, and each must differ from the decision before it, since an
  // equal one would send no signal and leave `seen` empty.
  const std::vector<Step> steps{
      {"approved by the reviewer", Decision::approved, DecisionOrigin::reviewer},
      {"rejected by a rule", Decision::rejected, DecisionOrigin::termRule},
      {"back to undecided, which drops the origin", Decision::undecided, DecisionOrigin::reviewer},
      {"approved through find", Decision::approved, DecisionOrigin::find},
  };
  for (const auto& step : steps) {
    // Cleared so that a state captured in the previous step cannot pass for this one.
    seen.reset();
    unit->setDecision(step.decision, d.id(), step.origin);
    ASSERT_TRUE(seen) << step.what;
    EXPECT_EQ(*seen, unit->state()) << step.what;
    EXPECT_EQ(seenRevision, unit->stateRevision()) << step.what;
    EXPECT_EQ(unit->origins().contains(d.id()), step.decision != Decision::undecided) << step.what;
  }
}

TEST(ReviewUnit, EqualValuesNotifyNobody) {
  const auto d = finding();
  auto unit = page(0, {d});
  int notified = 0;
  QObject::connect(unit.get(), &ReviewUnit::decisionsChanged, [&] { ++notified; });
  QObject::connect(unit.get(), &ReviewUnit::viewedChanged, [&] { ++notified; });
  // Both calls pass what the unit already holds: its own decisions, and not viewed, which is how a
  // new unit starts. The two real changes below then give one signal each.
  unit->setDecisions(unit->decisions());
  unit->setViewed(false);
  EXPECT_EQ(notified, 0);
  unit->setDecision(Decision::rejected, d.id(), DecisionOrigin::reviewer);
  unit->setViewed(true);
  EXPECT_EQ(notified, 2);
}
