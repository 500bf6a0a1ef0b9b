/*
 * Pins down how a mark on the page looks and reads for each state of its finding. Two helpers
 * supply the input: one builds a detection result, the other a MarkStyle set field by field, so
 * most looks and legends are checked without going through a detection. MarkStyle::make is then
 * checked as the step that joins the two, and the free functions markSummary and markTitle for the
 * text that describes a finding. The tests share no state and can run in any order.
 */
#include "Review/Views/Viewer/MarkStyle.h"

#include <gtest/gtest.h>

namespace calverin::app {
namespace {

using detect::DetectionResult;
using detect::PIICategory;
using kit::Decision;
using Tier = kit::Confidence::Tier;

// Each call takes a fresh ID, so two results never stand for the same finding. A null text and an
// empty one are different inputs, and the title test uses both.
DetectionResult finding(PIICategory category, float confidence, std::optional<std::string> text = "Anna Smith",
                        std::string detector = "Calverin.Names") {
  return DetectionResult(DetectionResult::freshID(), category, {0.1, 0.1, 0.2, 0.05}, confidence, std::move(text),
                         std::move(detector), std::nullopt);
}

// Tier and weight are set independently here, so a pair that no confidence would yield is
// possible. The three trailing flags are plain bools: swapping two still compiles. Handling keeps
// MarkStyle's default, which the "Will be redacted" legend relies on.
MarkStyle style(Decision decision, Tier tier, double weight = 0, bool unread = false, bool lookedAt = false,
                bool outlined = false) {
  MarkStyle s;
  s.decision = decision;
  s.tier = tier;
  s.weight = weight;
  s.isUnread = unread;
  s.lookedAt = lookedAt;
  s.outlined = outlined;
  return s;
}

TEST(MarkStyle, WeightRunsFromThePossibleToTheDecisionThreshold) {
  // The ramp is linear and clamped: 0.4 gives (0.4 - 0.3) / (0.5 - 0.3) = 0.5. The ends must be
  // exact, and 0.3f lies slightly above the double 0.3, so measuring from a double bound would
  // give about 6e-8 here and fail.
  EXPECT_DOUBLE_EQ(MarkStyle::weightFor(0.3f), 0.0);
  EXPECT_NEAR(MarkStyle::weightFor(0.4f), 0.5, 1e-6);
  EXPECT_DOUBLE_EQ(MarkStyle::weightFor(0.5f), 1.0);
  EXPECT_DOUBLE_EQ(MarkStyle::weightFor(0.9f), 1.0);
  EXPECT_DOUBLE_EQ(MarkStyle::weightFor(0.1f), 0.0);
}

TEST(MarkStyle, OpacitiesAndWidthsFollowTheState) {
  const MarkStyle weak = style(Decision::undecided, Tier::possible, 0);
  // Either flag alone lifts the outline from 0.72 to full.
  EXPECT_DOUBLE_EQ(weak.outlineOpacity(false, false), 0.72);
  EXPECT_DOUBLE_EQ(weak.outlineOpacity(false, true), 1.0);
  EXPECT_DOUBLE_EQ(weak.outlineOpacity(true, false), 1.0);
  EXPECT_DOUBLE_EQ(weak.outlineWidth(), 1.5);
  EXPECT_DOUBLE_EQ(style(Decision::undecided, Tier::needsDecision).outlineWidth(), 2.0);

  const MarkStyle approved = style(Decision::approved, Tier::needsDecision);
  // Hovering must not bring back any line or tint on an approved mark, since its solid fill
  // already carries the state.
  for (bool hovered : {false, true}) {
    EXPECT_DOUBLE_EQ(approved.outlineOpacity(hovered, false), 0.0);
    EXPECT_DOUBLE_EQ(approved.tintOpacity(hovered), 0.0);
    EXPECT_DOUBLE_EQ(approved.underlineOpacity(hovered, false), 0.0);
  }
  EXPECT_DOUBLE_EQ(approved.outlineWidth(), 0.0);
  EXPECT_DOUBLE_EQ(approved.fillOpacity(), 1.0);
  EXPECT_TRUE(approved.showsLabel());
  // Only the last flag differs from the approved mark above, yet it brings a tint without hovering
  // and drops the label.
  const MarkStyle outlined = style(Decision::approved, Tier::needsDecision, 0, false, false, true);
  EXPECT_DOUBLE_EQ(outlined.tintOpacity(false), 0.3);
  EXPECT_DOUBLE_EQ(outlined.fillOutlineOpacity(), 1.0);
  EXPECT_FALSE(outlined.showsLabel());

  const MarkStyle rejected = style(Decision::rejected, Tier::possible);
  EXPECT_DOUBLE_EQ(rejected.tintOpacity(false), 0.0);
  EXPECT_DOUBLE_EQ(rejected.tintOpacity(true), 0.04);
  EXPECT_DOUBLE_EQ(rejected.underlineOpacity(false, false), 0.6);
  EXPECT_DOUBLE_EQ(rejected.underlineOpacity(true, false), 1.0);
  EXPECT_DOUBLE_EQ(rejected.underlineOpacity(false, true), 1.0);

  // Having been looked at removes the rule of an unread line; the same style with that flag off
  // keeps it at full opacity.
  const MarkStyle settledLine = style(Decision::undecided, Tier::needsDecision, 0, true, true);
  EXPECT_DOUBLE_EQ(settledLine.outlineOpacity(false, false), 0.0);
  EXPECT_DOUBLE_EQ(settledLine.ruleOpacity(), 0.0);
  EXPECT_DOUBLE_EQ(style(Decision::undecided, Tier::needsDecision, 0, true, false).ruleOpacity(), 1.0);
}

TEST(MarkStyle, LegendsNameWhatWillHappen) {
  EXPECT_EQ(style(Decision::approved, Tier::possible).legend(), QStringLiteral("Will be redacted"));
  MarkStyle pseudonymised = style(Decision::approved, Tier::possible);
  pseudonymised.handling = kit::Handling::pseudonymise;
  EXPECT_EQ(pseudonymised.legend(), QStringLiteral("Will be pseudonymised"));
  EXPECT_EQ(style(Decision::rejected, Tier::possible).legend(), QStringLiteral("Left visible"));
  // Unread wins over the tier: the tier here is possible, but the legend speaks of the box.
  EXPECT_EQ(style(Decision::undecided, Tier::possible, 0, true, true).legend(), QStringLiteral("Under a box"));
  EXPECT_EQ(style(Decision::undecided, Tier::possible, 0, true, false).legend(), QStringLiteral("To look at"));
  EXPECT_EQ(style(Decision::undecided, Tier::needsDecision).legend(), QStringLiteral("Needs a decision"));
  EXPECT_EQ(style(Decision::undecided, Tier::belowFloor).legend(), QStringLiteral("Possible, low confidence"));
  // The decision in turn wins over unread.
  EXPECT_EQ(style(Decision::rejected, Tier::needsDecision, 0, true).legend(), QStringLiteral("Left visible"));
}

TEST(MarkStyle, MadeFromAFinding) {
  const MarkStyle s = MarkStyle::make(finding(PIICategory::unreadText, 0.4f, std::nullopt), Decision::undecided, false,
                                      true, kit::Handling::redact);
  EXPECT_TRUE(s.isUnread);
  EXPECT_TRUE(s.lookedAt);
  EXPECT_NEAR(s.weight, 0.5, 1e-6);
}

TEST(MarkStyle, SummariesAndTitles) {
  const QString name = categoryName(PIICategory::personalName);
  // The last two arguments are the occurrences and the pages they lie on; the page count is worded
  // only when it exceeds one.
  EXPECT_EQ(markSummary(PIICategory::personalName, QStringLiteral("Anna Smith"), 5, 1),
            name + QStringLiteral(" · Anna Smith · 5 on this page"));
  EXPECT_EQ(markSummary(PIICategory::personalName, QStringLiteral("Anna Smith"), 1, 1),
            name + QStringLiteral(" · Anna Smith · once"));
  EXPECT_EQ(markSummary(PIICategory::personalName, QStringLiteral("Anna Smith"), 2, 2),
            name + QStringLiteral(" · Anna Smith · 2 in 2 pages"));

  EXPECT_EQ(markTitle(finding(PIICategory::personalName, 0.9f), std::nullopt), name + QStringLiteral(": Anna Smith"));
  EXPECT_EQ(markTitle(finding(PIICategory::personalName, 0.9f, ""), std::nullopt), name);
  EXPECT_EQ(markTitle(finding(PIICategory::personalName, 0.9f), QStringLiteral("S")), QStringLiteral("S"));
  // Unread text has a fixed title, so the summary "S" that replaced a name's title above is
  // ignored.
  EXPECT_EQ(markTitle(finding(PIICategory::unreadText, 0.9f, std::nullopt), QStringLiteral("S")),
            QStringLiteral("Text that could not be read · Check it by eye"));
  // Category and text are unchanged; the detector's name alone selects this wording.
  EXPECT_EQ(
      markTitle(finding(PIICategory::unreadText, 0.9f, std::nullopt, "TextModel.unread_text"), QStringLiteral("S")),
      QStringLiteral("Too long for the text model · Check it for a name by eye"));
}

}  // namespace
}  // namespace calverin::app
