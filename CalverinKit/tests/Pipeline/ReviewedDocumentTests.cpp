// What a reviewed document hands to production: each unit's findings, reading, directions and
// regions from the analyses, and the production units built from them.
#include <gtest/gtest.h>

#include <algorithm>

#include <calverin/kit/Pipeline/ReviewedDocument.h>

#include "../Review/ReviewFixtures.h"

namespace calverin::kit {
namespace {

using detect::PIICategory;
using detect::Rect;

ApprovedRegion hidden(const detect::DetectionResult& finding, DecisionOrigin origin) {
  return ApprovedRegion(finding.id().toString(), std::string(detect::rawValue(finding.category())), finding.bounds(),
                        std::nullopt, RegionSource::detector, std::nullopt, origin, finding.matchedText());
}

TEST(ReviewedDocument, TakesEachUnitsFindingsReadingDirectionsAndSpreadFromItsAnalysis) {
  UnitAnalysis first;
  first.index = 0;
  first.detections = {testing::finding(PIICategory::iban, "NL91ABNA0417164300")};
  first.coverage.unreadLineCount = 2;
  first.textRegions = {detect::OCRTextRegion(platform::Uuid::random(), "IBAN", {0.1, 0.1, 0.3, 0.05}, 1)};
  first.textLayer = {TextLayerWord{"Jansen", {0.5, 0.5, 0.1, 0.05}, 0, 20, 0}};
  UnitAnalysis third;
  third.index = 2;
  third.detections = {testing::name("Maria Jansen")};
  UnitAnalysis outside;
  outside.index = 5;
  outside.detections = {testing::name("Nobody")};

  const auto region = hidden(third.detections.front(), DecisionOrigin::value);
  std::map<int, std::vector<ApprovedRegion>> regions{{2, {region}}, {-1, {region}}, {3, {region}}};
  const auto reviewed = ReviewedDocument::fromAnalyses(3, {first, third, outside}, regions);

  ASSERT_EQ(reviewed.units.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(reviewed.units[i].index, static_cast<std::int64_t>(i));
  const auto& a = reviewed.units[0];
  // The name decided on the third page is hidden where its surname stands on the first.
  ASSERT_EQ(a.approvals.size(), 1u);
  EXPECT_EQ(a.approvals[0].source, RegionSource::propagated);
  EXPECT_EQ(a.approvals[0].decidedBy, DecisionOrigin::value);
  EXPECT_EQ(a.detections.size(), 2u);
  EXPECT_EQ(a.coverage, first.coverage);
  EXPECT_EQ(a.words, first.readRegions());
  // The turned word and the slanted line are what the page is checked in besides upright.
  EXPECT_EQ(a.textTurns, std::vector<int>{1});
  EXPECT_EQ(a.textAngles, std::vector<double>{20});
  const auto& b = reviewed.units[1];
  EXPECT_TRUE(b.detections.empty());
  EXPECT_FALSE(b.coverage);
  const auto& c = reviewed.units[2];
  EXPECT_EQ(c.approvals, std::vector<ApprovedRegion>{region});
  EXPECT_EQ(c.detections, third.detections);
  EXPECT_TRUE(c.textTurns.empty());
  EXPECT_TRUE(reviewed.viewed.empty());
  EXPECT_FALSE(reviewed.stamp);
}

// A decided value that stands on another page over a line break, in a justified column ("Native
// Amer-" at one line's end, "ican Church" at the next one's start), is boxed line by line: a box
// over both lines would hide the rest of each, and the check would read the words it half covers.
TEST(ReviewedDocument, AValueSpreadOverALineBreakIsBoxedLineByLine) {
  UnitAnalysis decided;
  decided.index = 0;
  decided.detections = {testing::name("Native American Church")};
  UnitAnalysis column;
  column.index = 1;
  const auto word = [](const char* text, double x, double y, double width) {
    return TextLayerWord{text, {x, y, width, 0.012}, 0};
  };
  column.textLayer = {word("distributes", 0.51, 0.22, 0.08), word("peyote", 0.60, 0.22, 0.05),
                      word("Native", 0.66, 0.22, 0.05),      word("Amer-", 0.72, 0.22, 0.05),
                      word("ican", 0.51, 0.235, 0.035),      word("Church,", 0.55, 0.235, 0.05),
                      word("however", 0.61, 0.235, 0.06)};
  const auto region = hidden(decided.detections.front(), DecisionOrigin::value);
  const auto reviewed = ReviewedDocument::fromAnalyses(2, {decided, column}, {{0, {region}}});
  const auto& boxes = reviewed.units[1].approvals;
  const auto covers = [&](const TextLayerWord& w) {
    return std::any_of(boxes.begin(), boxes.end(), [&](const ApprovedRegion& r) {
      const auto cut = r.bounds.intersection(w.bounds);
      return cut && cut->area() >= 0.5 * w.bounds.area();
    });
  };
  for (const auto& w : column.textLayer) {
    const std::string text = w.text;
    const bool value = text == "Native" || text == "Amer-" || text == "ican" || text == "Church,";
    EXPECT_EQ(covers(w), value) << text;
  }
}

TEST(ReviewedDocument, ProductionUnitsCountFindingsAndCarryValuesAndDirections) {
  const auto email = testing::finding(PIICategory::emailAddress, "ann@example.org");
  const auto name = testing::finding(PIICategory::personalName, "Maria Jansen", 0.9f, {0.5, 0.5, 0.2, 0.05});
  auto reviewed = ReviewedDocument::withUnits(2);
  auto& unit = reviewed.units[0];
  unit.detections = {email, name};
  unit.approvals = {hidden(email, DecisionOrigin::value)};
  unit.textTurns = {3};
  unit.textAngles = {12};
  unit.undecidedLeftVisible = 1;

  std::vector<std::int64_t> rendered;
  const auto units = productionUnits(reviewed, [&rendered](std::int64_t index) {
    rendered.push_back(index);
    return RasterPage{platform::Image(4, 4, platform::Image::Format::rgbx8), 72};
  });

  ASSERT_EQ(units.size(), 2u);
  const auto& u = units[0];
  EXPECT_EQ(u.index, 0);
  EXPECT_EQ(u.approvals, unit.approvals);
  const std::map<std::string, std::int64_t> counts{{std::string(detect::rawValue(PIICategory::emailAddress)), 1},
                                                   {std::string(detect::rawValue(PIICategory::personalName)), 1}};
  EXPECT_EQ(u.detectionCounts, counts);
  EXPECT_EQ(u.rejectedCount, 1);  // the name no box covers
  ASSERT_EQ(u.decidedValues.size(), 1u);
  EXPECT_EQ(u.decidedValues[0].regionID, email.id().toString());
  EXPECT_EQ(u.textTurns, std::vector<int>{3});
  EXPECT_EQ(u.textAngles, std::vector<double>{12});
  EXPECT_EQ(u.undecidedLeftVisible, 1);
  EXPECT_TRUE(units[1].detectionCounts.empty());
  EXPECT_EQ(units[1].rejectedCount, 0);
  EXPECT_FALSE(units[1].undecidedLeftVisible);
  // Units are rendered only when production reaches them, each by its own index.
  EXPECT_TRUE(rendered.empty());
  (void)units[1].raster();
  EXPECT_EQ(rendered, std::vector<std::int64_t>{1});
}

}  // namespace
}  // namespace calverin::kit
