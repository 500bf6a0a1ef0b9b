#include <calverin/kit/Records/ApprovedRegion.h>

#include <gtest/gtest.h>

namespace calverin::kit {
namespace {

using detect::Rect;

ApprovedRegion regionAt(std::string id, Rect bounds, std::optional<DecisionOrigin> decidedBy = DecisionOrigin::reviewer,
                        std::optional<std::string> value = std::nullopt, std::string category = "person_name") {
  return ApprovedRegion(std::move(id), std::move(category), bounds, std::nullopt, RegionSource::detector, std::nullopt,
                        decidedBy, std::move(value));
}

ApprovedRegion termBox(std::string id, Rect bounds, std::optional<std::string> value = std::nullopt) {
  return regionAt(std::move(id), bounds, DecisionOrigin::termRule, std::move(value), "manual_redaction");
}

void expectRect(const Rect& actual, const Rect& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-12);
  EXPECT_NEAR(actual.y, expected.y, 1e-12);
  EXPECT_NEAR(actual.width, expected.width, 1e-12);
  EXPECT_NEAR(actual.height, expected.height, 1e-12);
}

TEST(ApprovedRegionTest, ValuesAreStoredFolded) {
  EXPECT_EQ(regionAt("a", {}, {}, "J\u00C9r\u00F4me  Van Dijk").value, "jeromevandijk");
  EXPECT_EQ(regionAt("a", {}, {}, " \t\n").value, std::nullopt);
  EXPECT_EQ(regionAt("a", {}, {}, std::nullopt).value, std::nullopt);
  EXPECT_EQ(regionAt("a", {}, {}, "PAUL").value, regionAt("b", {}, {}, "p a u l").value);
  // Cyrillic a looks like Latin a.
  EXPECT_EQ(regionAt("a", {}, {}, "P\u0430ul").value, regionAt("b", {}, {}, "Paul").value);
}

TEST(ApprovedRegionTest, ExpectingKeepsHandlingAndDropsTheValue) {
  ApprovedRegion r = regionAt("a", {0.1, 0.1, 0.2, 0.05}, DecisionOrigin::value, "Paul");
  r.handling = Handling::pseudonymise;
  r.placeholder = "Person-1";
  const ApprovedRegion e = r.expecting("Person-1");
  EXPECT_EQ(e.expectedLabel, "Person-1");
  EXPECT_EQ(e.value, std::nullopt);
  EXPECT_EQ(e.handling, Handling::pseudonymise);
  EXPECT_EQ(e.placeholder, "Person-1");
  EXPECT_EQ(e.bounds, r.bounds);
}

TEST(ApprovedRegionTest, DecidedFindingsArePseudonymisedOnlyWithAPseudonym) {
  struct Case {
    std::optional<std::string> pseudonym;
    std::optional<std::string> plainLabel;
    Handling handling;
    std::optional<std::string> placeholder;
    std::optional<std::string> expectedLabel;
  };
  const Case cases[] = {
      {"(PERSON-1)", std::nullopt, Handling::pseudonymise, "(PERSON-1)", "(PERSON-1)"},
      // The pseudonym is what the page must read back, never the reason code.
      {"(PERSON-1)", "Art. 9", Handling::pseudonymise, "(PERSON-1)", "(PERSON-1)"},
      {std::nullopt, "Art. 9", Handling::redact, std::nullopt, "Art. 9"},
      {std::nullopt, std::nullopt, Handling::redact, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const ApprovedRegion r = ApprovedRegion::decided({.id = "A",
                                                      .category = "person_name",
                                                      .bounds = {0.1, 0.2, 0.3, 0.04},
                                                      .reasonCode = "Art. 9",
                                                      .source = RegionSource::manual,
                                                      .decidedBy = DecisionOrigin::value,
                                                      .value = "Jane  Doe",
                                                      .pseudonym = c.pseudonym,
                                                      .plainLabel = c.plainLabel});
    const auto name = c.pseudonym.value_or("-") + " / " + c.plainLabel.value_or("-");
    EXPECT_EQ(r.handling, c.handling) << name;
    EXPECT_EQ(r.placeholder, c.placeholder) << name;
    EXPECT_EQ(r.expectedLabel, c.expectedLabel) << name;
    ApprovedRegion plain("A", "person_name", {0.1, 0.2, 0.3, 0.04}, "Art. 9", RegionSource::manual, c.expectedLabel,
                         DecisionOrigin::value, "Jane  Doe");
    plain.handling = c.handling;
    plain.placeholder = c.placeholder;
    EXPECT_EQ(r, plain) << name;  // every other field as given, the value folded
  }
}

TEST(ApprovedRegionTest, FittingWithoutStepOrWordsOrAtWholeSteps) {
  const ApprovedRegion r = regionAt("a", {0.5, 0.5, 0.12, 0.02});
  EXPECT_EQ(r.fitted({}, 0, 1), r);
  EXPECT_EQ(r.fitted({}, -0.1, 1), r);

  // No words: own height is the line height, grows right to 0.15 wide, 10 % above and below.
  expectRect(r.fitted({}, 0.05, 1.3).bounds, {0.5, 0.498, 0.15, 0.024});
  // Near the right edge it stops at 1 and takes the rest on the left.
  expectRect(regionAt("b", {0.9, 0.0, 0.07, 0.02}).fitted({}, 0.05, 1).bounds, {0.9, 0.0, 0.1, 0.022});

  // A whole number of steps keeps the horizontal span.
  const std::vector<Rect> words{{0.1, 0.5, 0.3, 0.02}};
  const auto whole = regionAt("c", {0.5, 0.5, 0.25, 0.02}).fitted(words, 0.125, 1).bounds;
  EXPECT_NEAR(whole.x, 0.5, 1e-12);
  EXPECT_NEAR(whole.width, 0.25, 1e-12);
  EXPECT_GT(whole.height, 0.02);
}

TEST(ApprovedRegionTest, FittingStopsShortOfANeighbourAndGrowsLeft) {
  // A word 0.01 to the right of the box; the gap (aspect 4 x 0.02 x 0.15 = 0.012) is larger than that.
  const Rect box{0.4, 0.5, 0.12, 0.02};
  const std::vector<Rect> words{{0.1, 0.5, 0.25, 0.02}, {0.53, 0.5, 0.2, 0.02}, {0.45, 0.48, 0.1, 0.0195}};
  const auto fitted = regionAt("a", box).fitted(words, 0.05, 4).bounds;
  // The right edge stays; the target width 0.15 is taken on the left.
  EXPECT_NEAR(fitted.maxX(), 0.52, 1e-12);
  EXPECT_NEAR(fitted.minX(), 0.37, 1e-12);
  // The line just above (bottom 0.4995) allows only half the way to it instead of the full pad.
  EXPECT_NEAR(fitted.minY(), 0.49975, 1e-12);
  EXPECT_NEAR(fitted.maxY(), 0.522, 1e-12);
}

// Two columns whose lines are set half a line apart: a box at the end of a line of the left column
// does not grow across the gutter into the right column's words, which it would half cover; it
// takes its steps on the left. A word of the line above that the box meets by a sliver does not
// stop it.
TEST(ApprovedRegionTest, FittingStopsShortOfTheNextColumnsWords) {
  const std::vector<Rect> words{{0.1, 0.5, 0.3, 0.02}, {0.43, 0.512, 0.2, 0.02}, {0.42, 0.4805, 0.3, 0.02}};
  const Rect box{0.3, 0.5, 0.1, 0.02};
  const auto fitted = regionAt("a", box).fitted(words, 0.15, 1).bounds;
  EXPECT_LT(fitted.maxX(), 0.43);
  EXPECT_NEAR(fitted.width, 0.15, 1e-12);
  const std::vector<Rect> aboveOnly{{0.1, 0.5, 0.3, 0.02}, {0.42, 0.4805, 0.3, 0.02}};
  EXPECT_NEAR(regionAt("b", box).fitted(aboveOnly, 0.15, 1).bounds.maxX(), 0.45, 1e-12);
}

// Lines set tightly, so that the box of a word ending one line reaches into the tops of the next
// line's words: the box grows along its own line no further over a word below than it already
// stands ("Social" at the end of a line over "Retirement" of the next); a word below that it
// meets by a sliver does not stop it.
TEST(ApprovedRegionTest, FittingGrowsNoFurtherOverTheGlyphsOfAnotherLine) {
  const double aspect = 792.0 / 612.0;
  const Rect social{0.3035, 0.3715, 0.0365, 0.0121};
  const auto covered = [](const Rect& box, const Rect& word) {
    const auto cut = box.intersection(word);
    return cut ? cut->area() : 0.0;
  };
  struct Case {
    const char* what;
    double belowY;  // the top of the next line's words
    double width;   // of the box fitted
  };
  const Case cases[] = {
      {"the next line reaches up into the box", 0.3815, social.width},
      {"the next line meets it by a sliver", 0.3833, 0.05},
  };
  for (const auto& c : cases) {
    const Rect retirement{0.2792, c.belowY, 0.0659, 0.0079};
    const std::vector<Rect> words{
        {0.2, 0.3715, 0.09, 0.0121}, social, {0.0757, c.belowY, 0.0494, 0.01}, retirement, {0.5, 0.3, 0.38, 0.01}};
    const Rect fitted = regionAt("a", social).fitted(words, 0.05, aspect).bounds;
    EXPECT_NEAR(fitted.width, c.width, 1e-12) << c.what;
    EXPECT_LE(fitted.minX(), social.minX()) << c.what;
    EXPECT_GE(fitted.maxX(), social.maxX()) << c.what;
    if (c.width == social.width) {
      EXPECT_LE(covered(fitted, retirement), covered(social, retirement) + 1e-15) << c.what;
    }
  }
}

TEST(ApprovedRegionTest, TallBoxesKeepTheMedianWordHeight) {
  const std::vector<Rect> words{{0.1, 0.1, 0.1, 0.02}, {0.1, 0.2, 0.1, 0.03}, {0.1, 0.3, 0.1, 0.02}};
  const auto tall = regionAt("a", {0.5, 0.5, 0.1, 0.1}).fitted(words, 0.1, 1).bounds;
  EXPECT_NEAR(tall.minY(), 0.5 - 0.002, 1e-12);
  const auto line = regionAt("b", {0.5, 0.5, 0.1, 0.025}).fitted(words, 0.1, 1).bounds;
  EXPECT_NEAR(line.minY(), 0.5 - 0.0025, 1e-12);
}

TEST(ApprovedRegionTest, BoxOverTextRunningDownThePageKeepsToItsLine) {
  // A page 1000 x 1400 pixels: a line of text runs down the left margin (words 20 pixels thick,
  // 70 long), the body text stands upright to its right. The box over one of the margin words
  // grows along that line to whole steps, not across into the space beside it.
  const double aspect = 1.4;
  const std::vector<Rect> words{{0.1, 0.2, 0.02, 0.05},  {0.1, 0.3, 0.02, 0.05},   {0.1, 0.45, 0.02, 0.05},
                                {0.3, 0.2, 0.2, 0.014},  {0.55, 0.2, 0.3, 0.014},  {0.3, 0.3, 0.25, 0.014},
                                {0.6, 0.32, 0.3, 0.014}, {0.3, 0.45, 0.55, 0.014}, {0.3, 0.5, 0.4, 0.014}};
  const Rect word{0.1, 0.3, 0.02, 0.05};
  const Rect box = regionAt("a", word).fitted(words, 0.05, aspect).bounds;
  // Across the line: the word's thickness with a pad of a tenth of it on either side.
  EXPECT_NEAR(box.minX(), 0.098, 1e-12);
  EXPECT_NEAR(box.maxX(), 0.122, 1e-12);
  // Along the line: 70 pixels become two steps of 50, into the free space below the word, and
  // never reach the next word of the line.
  EXPECT_NEAR(box.minY(), 0.3, 1e-12);
  EXPECT_NEAR(box.height, 2 * 0.05 / aspect, 1e-12);
  EXPECT_LT(box.maxY(), 0.45);

  // Upright text keeps its fitting: a body word's box grows along its line.
  const Rect upright = regionAt("b", {0.3, 0.3, 0.23, 0.014}).fitted(words, 0.05, aspect).bounds;
  EXPECT_NEAR(upright.width, 0.25, 1e-12);
  EXPECT_LT(upright.height, 0.02);
}

TEST(ApprovedRegionTest, TermBoxOnTheSameValueWidensThatDetection) {
  auto detected = regionAt("d", {0.1, 0.1, 0.2, 0.05}, DecisionOrigin::undecidedDefault, "Paul");
  auto other = regionAt("o", {0.5, 0.5, 0.1, 0.05});
  const auto merged =
      ApprovedRegion::mergingTermRuleBoxes({termBox("t", {0.12, 0.1, 0.22, 0.05}, "paul"), detected, other});
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].id, "d");
  expectRect(merged[0].bounds, {0.1, 0.1, 0.24, 0.05});
  EXPECT_EQ(merged[0].decidedBy, DecisionOrigin::termRule);
  EXPECT_EQ(merged[1], other);
}

TEST(ApprovedRegionTest, LoneTermBoxMovesToTheEnd) {
  auto t = termBox("t", {0.7, 0.7, 0.1, 0.05});
  auto a = regionAt("a", {0.1, 0.1, 0.1, 0.05});
  const auto merged = ApprovedRegion::mergingTermRuleBoxes({t, a});
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0], a);
  EXPECT_EQ(merged[1], t);
}

TEST(ApprovedRegionTest, TermBoxAbsorbsWhatItSpans) {
  // Two detections with other values, each mostly under the term box, neither containing it.
  auto first = regionAt("cat", {0.1, 0.1, 0.1, 0.05}, DecisionOrigin::categoryRule, "Jan");
  auto second = regionAt("rev", {0.25, 0.1, 0.1, 0.05}, DecisionOrigin::reviewer, "Smit");
  auto t = termBox("t", {0.1, 0.1, 0.3, 0.05}, "Jan Smit");
  t.handling = Handling::pseudonymise;
  t.placeholder = "Person-2";
  const auto merged = ApprovedRegion::mergingTermRuleBoxes({first, t, second});
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].id, "rev");
  EXPECT_EQ(merged[0].category, "person_name");
  EXPECT_EQ(merged[0].decidedBy, DecisionOrigin::reviewer);
  expectRect(merged[0].bounds, {0.1, 0.1, 0.3, 0.05});
  EXPECT_EQ(merged[0].value, t.value);
  EXPECT_EQ(merged[0].handling, Handling::pseudonymise);
  EXPECT_EQ(merged[0].placeholder, "Person-2");

  // Without a person's or pre-approved decision the term box keeps its own identity.
  auto ruled = regionAt("rule", {0.1, 0.1, 0.1, 0.05}, DecisionOrigin::categoryRule, "Jan");
  const auto alone = ApprovedRegion::mergingTermRuleBoxes({ruled, t});
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].id, "t");
  EXPECT_EQ(alone[0].category, "manual_redaction");
  EXPECT_EQ(alone[0].decidedBy, DecisionOrigin::termRule);
}

}  // namespace
}  // namespace calverin::kit
