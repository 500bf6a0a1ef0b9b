// Units of a production: from a review's lists and from an unattended run's analyses and rules.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include <calverin/kit/Intake/InkFit.h>
#include <calverin/kit/Pipeline/DocumentPipeline.h>
#include <calverin/kit/Pipeline/ReviewedDocument.h>

using namespace calverin;
using namespace calverin::kit;
using detect::DetectionResult;
using detect::PIICategory;
using detect::Rect;
using DP = DocumentPipeline;

namespace {

DetectionResult finding(PIICategory category, std::optional<std::string> text, std::string detector = "Engine",
                        std::optional<detect::DetectionTier> tier = std::nullopt, Rect bounds = {0.1, 0.1, 0.2, 0.05}) {
  return DetectionResult(DetectionResult::freshID(), category, bounds, 0.9f, std::move(text), std::move(detector),
                         tier);
}

ApprovedRegion approval(const std::string& category) {
  return ApprovedRegion("ID", category, {0.5, 0.5, 0.1, 0.1}, std::nullopt, RegionSource::manual, std::nullopt,
                        DecisionOrigin::reviewer, std::nullopt);
}

UnitAnalysis analysis(std::int64_t index, std::vector<DetectionResult> detections) {
  UnitAnalysis a;
  a.index = index;
  a.detections = std::move(detections);
  return a;
}

std::vector<std::string> acted(const std::vector<DP::Unit>& units) {
  std::vector<std::string> out;
  for (const auto& r : units.at(0).approvals) out.push_back(r.category);
  return out;
}

}  // namespace

TEST(OutputUnits, ReviewListsBecomeUnits) {
  std::vector<std::int64_t> asked;
  const auto raster = [&asked](std::int64_t i) {
    asked.push_back(i);
    platform::Image image(4, 4, platform::Image::Format::gray8);
    return RasterPage{image, 150};
  };
  EXPECT_TRUE(productionUnits(ReviewedDocument::withUnits(0), raster).empty());

  CoverageRecord coverage;
  coverage.unreadLineCount = 2;
  auto reviewed = ReviewedDocument::withUnits(2);
  reviewed.units[0].approvals = {approval("iban"), approval("iban"), approval("ssn")};
  reviewed.units[0].words = {Rect{0, 0, 0.1, 0.1}};
  reviewed.units[1].coverage = coverage;
  const auto units = productionUnits(reviewed, raster);
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0].detectionCounts, (std::map<std::string, std::int64_t>{{"iban", 2}, {"ssn", 1}}));
  EXPECT_EQ(units[0].rejectedCount, 0);
  EXPECT_FALSE(units[0].coverage);
  EXPECT_EQ(units[0].words.size(), 1u);
  EXPECT_EQ(units[1].coverage, coverage);
  EXPECT_TRUE(units[1].words.empty());
  EXPECT_FALSE(units[1].undecidedLeftVisible);
  EXPECT_TRUE(asked.empty());  // rasters are made only when a production reaches the unit
  EXPECT_EQ(units[1].raster().dpi, 150);
  EXPECT_EQ(asked, std::vector<std::int64_t>{1});
}

TEST(OutputUnits, UnattendedRulesDecideWhatIsRedacted) {
  const LoadedDocument document;
  const ReviewRules noRules;
  // Without a rule only deterministic findings are acted on; unread text never is.
  auto units = DP::unattendedUnits(
      document,
      {analysis(3, {finding(PIICategory::iban, "NL91 ABNA 0417 1643 00"),
                    finding(PIICategory::personalName, "Maria Jansen", "Engine", std::nullopt, {0.5, 0.5, 0.2, 0.05}),
                    finding(PIICategory::unreadText, std::nullopt)})},
      nullptr, noRules, "S.10", "IBAN");
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0].index, 3);
  EXPECT_EQ(acted(units), std::vector<std::string>{"iban"});
  const auto& region = units[0].approvals[0];
  EXPECT_EQ(region.reasonCode, "S.10");
  EXPECT_EQ(region.expectedLabel, "IBAN");
  EXPECT_EQ(region.decidedBy, DecisionOrigin::preapproved);
  EXPECT_EQ(region.value, "nl91abna0417164300");
  EXPECT_EQ(region.handling, Handling::redact);
  EXPECT_EQ(units[0].detectionCounts,
            (std::map<std::string, std::int64_t>{{"iban", 1}, {"personal_name", 1}, {"unread_text", 1}}));
  EXPECT_EQ(units[0].rejectedCount, 1);  // the name is left visible

  // Terms beat category rules; folding ignores case, accents and spacing.
  const ReviewRules rules({{"personal_name", ReviewRules::Action::leave}, {"iban", ReviewRules::Action::leave}},
                          {"maria   JANSEN"}, {"nl91 abna 0417 1643 00"});
  units = DP::unattendedUnits(document,
                              {analysis(0, {finding(PIICategory::personalName, "Mária Jansen"),
                                            finding(PIICategory::iban, "NL91 ABNA 0417 1643 00"),
                                            finding(PIICategory::emailAddress, "a@b.nl")})},
                              nullptr, rules, std::nullopt, std::nullopt);
  EXPECT_EQ(acted(units), (std::vector<std::string>{"personal_name", "email_address"}));
  EXPECT_EQ(units[0].approvals[0].decidedBy, DecisionOrigin::termRule);

  const ReviewRules categoryRule({{"personal_name", ReviewRules::Action::pseudonymise}}, {}, {});
  units = DP::unattendedUnits(document, {analysis(0, {finding(PIICategory::personalName, "Maria")})}, nullptr,
                              categoryRule, std::nullopt, std::nullopt);
  EXPECT_EQ(units[0].approvals.at(0).decidedBy, DecisionOrigin::categoryRule);

  // A tier override counts; an include test alone decides.
  units = DP::unattendedUnits(
      document,
      {analysis(0, {finding(PIICategory::personalName, "Maria", "Engine", detect::DetectionTier::deterministic)})},
      nullptr, noRules, std::nullopt, std::nullopt);
  EXPECT_EQ(acted(units), std::vector<std::string>{"personal_name"});
  units = DP::unattendedUnits(
      document, {analysis(0, {finding(PIICategory::iban, "NL91"), finding(PIICategory::unreadText, std::nullopt)})},
      [](const DetectionResult& d) { return d.category() == PIICategory::unreadText; }, noRules, std::nullopt,
      std::nullopt);
  EXPECT_EQ(acted(units), std::vector<std::string>{"unread_text"});
}

// A name the rules box on one page is boxed on another where only a finding the rules leave
// visible covers it ("Jansen" taken for a place): the analysis spread nothing there, as the word
// was covered. Where that finding is boxed as well, it hides the word and nothing is added.
TEST(OutputUnits, ValuesAreBoxedWhereOnlyFindingsLeftVisibleCoverThem) {
  const LoadedDocument document;
  const Rect place{0.3, 0.5, 0.15, 0.03};
  UnitAnalysis first = analysis(0, {finding(PIICategory::personalName, "Maria Jansen", "Engine",
                                            detect::DetectionTier::fuzzy, {0.1, 0.1, 0.3, 0.03})});
  first.textLayer = {{"Maria", {0.1, 0.1, 0.1, 0.03}}, {"Jansen", {0.25, 0.1, 0.15, 0.03}}};
  UnitAnalysis second =
      analysis(1, {finding(PIICategory::locationName, "Jansen", "Engine", detect::DetectionTier::fuzzy, place)});
  second.textLayer = {{"Visit", {0.1, 0.5, 0.1, 0.03}}, {"Jansen", place}, {"today", {0.5, 0.5, 0.1, 0.03}}};
  const auto analysed = DocumentAnalyser::propagate({first, second});
  ASSERT_EQ(analysed[1].detections.size(), 1u);  // the place covers the word

  struct Case {
    const char* name;
    ReviewRules::Action places;
    std::vector<std::string> boxed;
  };
  for (const auto& c : std::vector<Case>{{"places left visible", ReviewRules::Action::leave, {"personal_name"}},
                                         {"places boxed", ReviewRules::Action::redact, {"location_name"}}}) {
    SCOPED_TRACE(c.name);
    const ReviewRules rules({{"personal_name", ReviewRules::Action::redact}, {"location_name", c.places}}, {}, {});
    const auto units = DP::unattendedUnits(document, analysed, nullptr, rules, std::nullopt, std::nullopt);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].approvals.size(), 1u);
    std::vector<std::string> boxed;
    for (const auto& r : units[1].approvals) {
      boxed.push_back(r.category);
      EXPECT_EQ(r.bounds, place);
    }
    EXPECT_EQ(boxed, c.boxed);
  }
}

TEST(OutputUnits, RegionSourcesFollowTheDetector) {
  const LoadedDocument document;
  const auto units = DP::unattendedUnits(
      document,
      {analysis(0,
                {finding(PIICategory::iban, "A", "Calverin.Rule", std::nullopt, {0.0, 0.0, 0.1, 0.1}),
                 finding(PIICategory::iban, "B", "CalverinKit.CrossUnitPropagator", std::nullopt, {0.2, 0.0, 0.1, 0.1}),
                 finding(PIICategory::iban, "C", "CalverinKit.TextLayer/iban", std::nullopt, {0.4, 0.0, 0.1, 0.1}),
                 finding(PIICategory::iban, "D", "IBANDetector", std::nullopt, {0.6, 0.0, 0.1, 0.1})})},
      nullptr, ReviewRules(), std::nullopt, std::nullopt);
  std::vector<RegionSource> sources;
  for (const auto& r : units[0].approvals) sources.push_back(r.source);
  EXPECT_EQ(sources, (std::vector<RegionSource>{RegionSource::manual, RegionSource::propagated, RegionSource::textLayer,
                                                RegionSource::detector}));
}

TEST(OutputUnits, KeepCategoriesAreDrawnAsApprovedWhenDigitsStay) {
  const auto card = ApprovedRegion("C", "credit_card", {0.1, 0.1, 0.3, 0.05}, std::nullopt, RegionSource::detector,
                                   std::nullopt, DecisionOrigin::reviewer, std::nullopt);
  EXPECT_EQ(DP::drawnRegions({card}, {Rect{0.05, 0.1, 0.5, 0.05}}, true, 1000, 1400, 0.05),
            std::vector<ApprovedRegion>{card});
  EXPECT_TRUE(DP::isKeepCategory("date_of_birth"));
  EXPECT_FALSE(DP::isKeepCategory("personal_name"));
  const DP pipeline({.rasteriser = PDFRasteriser{}, .verification = VerificationPass(RecognitionScheduler::shared())});
  EXPECT_EQ(pipeline.effectiveBoxWidthStep(), 0.05);
}

// Settings no production can keep are refused when the pipeline is made, not met halfway through
// a document.
TEST(OutputUnits, APipelineRefusesSettingsNoProductionCanKeep) {
  const auto made = [](std::optional<double> step, std::int64_t atOnce, std::int64_t budget) -> std::string {
    PageBudget pages;
    pages.bytes = budget;
    try {
      const DP pipeline({.rasteriser = PDFRasteriser{},
                         .verification = VerificationPass(RecognitionScheduler::shared()),
                         .boxWidthStep = step,
                         .maximumPagesAtOnce = atOnce,
                         .pageBudget = pages});
      return "made";
    } catch (const std::invalid_argument& e) {
      return e.what();
    }
  };
  const std::int64_t bytes = PageBudget::standardBytes();
  EXPECT_EQ(made(std::nullopt, 64, bytes), "made");
  EXPECT_EQ(made(0.0, 1, bytes), "made");
  EXPECT_EQ(made(-0.05, 64, bytes), "The box width step must be a number of at least 0.");
  EXPECT_EQ(made(std::nan(""), 64, bytes), "The box width step must be a number of at least 0.");
  EXPECT_EQ(made(0.05, 0, bytes), "At least one page must be produced at a time.");
  EXPECT_EQ(made(0.05, 64, 0), "The pages in production must be given some memory.");
}

// A box grown to its width step stops short of ink beside it that no word holds, as of a word: a
// bullet left of a quoted term is not half covered, so that no reading of the page takes what the
// fill leaves of it for letters. Ink close to the box (a glyph the recogniser left out of the word)
// is still grown over, and a speck one pixel wide stops nothing.
TEST(OutputUnits, ABoxGrownToItsStepStopsShortOfInkNoWordHolds) {
  struct Case {
    std::string name;
    std::vector<std::pair<int, int>> inkColumns;  // first and last column of each mark, rows 505 to 515
    bool withRightWord;
    double minX, maxX;
  };
  const std::vector<Case> cases{
      {"no ink beside the word", {}, true, 0.177, 0.277},
      {"a bullet apart on the left", {{180, 185}}, true, 0.189, 0.277},
      {"a glyph close to the word", {{193, 197}}, true, 0.177, 0.277},
      {"a speck one pixel wide", {{183, 183}}, true, 0.177, 0.277},
      {"a mark apart on the right", {{285, 290}}, false, 0.182, 0.282},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Image page(1000, 1000, platform::Image::Format::gray8);
    page.fill(255, 255, 255);
    page.fillRect(200, 502, 70, 16, 0, 0, 0);  // the word's own ink
    for (const auto& [first, last] : c.inkColumns) page.fillRect(first, 505, last - first + 1, 11, 0, 0, 0);
    std::vector<Rect> words{{0.2, 0.5, 0.07, 0.02}, {0.1, 0.3, 0.8, 0.02}};
    if (c.withRightWord) words.push_back({0.28, 0.5, 0.1, 0.02});
    const auto name = ApprovedRegion("N", "personal_name", {0.2, 0.5, 0.07, 0.02}, std::nullopt, RegionSource::detector,
                                     std::nullopt, DecisionOrigin::reviewer, std::nullopt);
    const auto ink = InkFit::measure(page);
    ASSERT_TRUE(ink);
    const auto drawn = DP::drawnRegions({name}, words, false, 1000, 1000, 0.1, &*ink);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NEAR(drawn[0].bounds.minX(), c.minX, 1e-9);
    EXPECT_NEAR(drawn[0].bounds.maxX(), c.maxX, 1e-9);
    // Without the page's ink the box is fitted to the words alone.
    if (!c.inkColumns.empty() && c.withRightWord) {
      EXPECT_NEAR(DP::drawnRegions({name}, words, false, 1000, 1000, 0.1)[0].bounds.minX(), 0.177, 1e-9);
    }
  }
}
