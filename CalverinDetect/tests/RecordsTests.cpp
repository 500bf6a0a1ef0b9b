/*
 * Checks the plain records that detection passes around: findings, styles, options, engine
 * presets, text regions, rectangles and custom patterns. The tests run no detector; they build
 * records by hand and compare defaults, equality, argument order and JSON form against fixed
 * values. The helper finding() gives the DetectionResult tests a known finding in which just the
 * id and the tier override can vary. The expected values are written out here, so a changed
 * default has to be changed in both places.
 */
#include <calverin/detect/Models/AnalysisOptions.h>
#include <calverin/detect/Models/CustomPattern.h>
#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/detect/Models/EngineConfiguration.h>
#include <calverin/detect/Models/OCRTextRegion.h>
#include <calverin/detect/Models/RedactionStyle.h>

#include <gtest/gtest.h>

#include <vector>

using namespace calverin::detect;
using calverin::platform::Uuid;
using nlohmann::json;

namespace {
// With the same id and override, two calls give equal findings, which the equality test relies on.
// Without an override, the tier comes from the category.
DetectionResult finding(Uuid id, std::optional<DetectionTier> override = std::nullopt) {
  return DetectionResult(id, PIICategory::personalName, Rect{0.1, 0.2, 0.3, 0.04}, 0.9f, std::string("Ada Lovelace"),
                         "EntityDetector.personal_name", override);
}
}  // namespace

// An override wins in both directions: a personal name is fuzzy by category, yet it can be lowered
// to informational or raised to deterministic.
TEST(DetectionResult, TierFollowsOverrideOrCategory) {
  EXPECT_EQ(finding(Uuid::random()).tier(), DetectionTier::fuzzy);
  EXPECT_EQ(finding(Uuid::random(), DetectionTier::informational).tier(), DetectionTier::informational);
  EXPECT_EQ(finding(Uuid::random(), DetectionTier::deterministic).tier(), DetectionTier::deterministic);
  // A legal reference is informational by category alone, even at confidence 1.0, so confidence
  // does not lift the tier.
  DetectionResult legal(Uuid::random(), PIICategory::legalReference, {}, 1.0f, std::nullopt, "LegalReferenceDetector",
                        std::nullopt);
  EXPECT_EQ(legal.tier(), DetectionTier::informational);
}

TEST(DetectionResult, EqualityCoversAllFields) {
  const Uuid id = DetectionResult::freshID();
  EXPECT_FALSE(id.isNil());
  EXPECT_NE(DetectionResult::freshID(), DetectionResult::freshID());

  // Guards against equality by address or by a hidden per-object value.
  EXPECT_EQ(finding(id), finding(id));  // built separately, same fields
  EXPECT_NE(finding(id), finding(DetectionResult::freshID()));

  const DetectionResult base = finding(id);
  // One field differs from base in each entry: category, bounds, confidence, missing text, other
  // text, detector and override. The last entry sets the override to fuzzy, the tier base already
  // has by category, so tier() agrees while the records still differ: equality looks at the stored
  // override and not at the resulting tier. A new field in the record needs a new entry here.
  const std::vector<DetectionResult> variants = {
      DetectionResult(id, PIICategory::streetAddress, base.bounds(), base.confidence(), base.matchedText(),
                      base.detectorID(), std::nullopt),
      DetectionResult(id, base.category(), Rect{0.1, 0.2, 0.3, 0.05}, base.confidence(), base.matchedText(),
                      base.detectorID(), std::nullopt),
      DetectionResult(id, base.category(), base.bounds(), 0.89f, base.matchedText(), base.detectorID(), std::nullopt),
      DetectionResult(id, base.category(), base.bounds(), base.confidence(), std::nullopt, base.detectorID(),
                      std::nullopt),
      DetectionResult(id, base.category(), base.bounds(), base.confidence(), std::string("Ada"), base.detectorID(),
                      std::nullopt),
      DetectionResult(id, base.category(), base.bounds(), base.confidence(), base.matchedText(), "EntityDetector",
                      std::nullopt),
      DetectionResult(id, base.category(), base.bounds(), base.confidence(), base.matchedText(), base.detectorID(),
                      DetectionTier::fuzzy),
  };
  for (std::size_t i = 0; i < variants.size(); ++i) EXPECT_NE(base, variants[i]) << "variant " << i;
}

TEST(RedactionStyle, DefaultAndName) {
  const RedactionStyle& d = RedactionStyle::defaultStyle();
  EXPECT_EQ(d.red, 0);
  EXPECT_EQ(d.green, 0);
  EXPECT_EQ(d.blue, 0);
  EXPECT_EQ(d.alpha, 1);
  EXPECT_EQ(d.name(), "solidFill");
  // The name tells the kind of style and not its colour, so red and the black default share
  // "solidFill".
  RedactionStyle red(1, 0, 0, 1);
  EXPECT_EQ(red.name(), "solidFill");
  red.alpha = 0.5;
  EXPECT_EQ(red.alpha, 0.5);
}

TEST(AnalysisOptions, Defaults) {
  const AnalysisOptions& o = AnalysisOptions::defaultOptions();
  EXPECT_FLOAT_EQ(o.minimumOCRConfidence, 0.3f);
  EXPECT_FALSE(o.enhanceContrast);
  EXPECT_FALSE(o.enableFoundationModelsPass);
}

TEST(EngineConfiguration, Presets) {
  struct Row {
    // Points at the preset itself, which works because the preset functions return references to
    // lasting objects; the address of a returned temporary could not be taken.
    const EngineConfiguration* config;
    std::set<DetectionTier> tiers;
  };
  const Row rows[] = {
      {&EngineConfiguration::defaultConfiguration(), {DetectionTier::deterministic, DetectionTier::fuzzy}},
      {&EngineConfiguration::tier1Only(), {DetectionTier::deterministic}},
      {&EngineConfiguration::aggressive(), {DetectionTier::deterministic, DetectionTier::fuzzy, DetectionTier::optIn}},
  };
  for (const auto& r : rows) {
    const EngineConfiguration& c = *r.config;
    EXPECT_EQ(c.enabledTiers, r.tiers);
    // Already implied by the comparison above, but spelt out as a rule: no preset turns on the
    // informational tier, so a caller has to ask for it.
    EXPECT_FALSE(c.enabledTiers.contains(DetectionTier::informational));
    EXPECT_TRUE(c.disabledCategories.empty());
    EXPECT_TRUE(c.customPatterns.empty());
    EXPECT_FALSE(c.recognitionLanguageOverride.has_value());
    EXPECT_TRUE(c.languageHints.empty());
    EXPECT_EQ(c.maxImageDimension, 4096);
    EXPECT_FALSE(c.activeRegionCodes.has_value());
    EXPECT_EQ(c.minimumOCRDimension, 1500);
    EXPECT_FALSE(c.capitalsSecondLook);
  }
}

TEST(EngineConfiguration, ConstructorArgumentOrder) {
  // The arguments are tiers, disabled categories, patterns, recognition languages, language hints,
  // largest image dimension, smallest OCR dimension and regions. The two numbers stand side by
  // side and would swap without a compile error, so they get different values, 2048 and 900;
  // "nl-NL" and "de" do the same for the two language lists.
  EngineConfiguration c({DetectionTier::optIn}, {PIICategory::face}, {CustomPattern("a", "b")},
                        std::vector<std::string>{"nl-NL"}, {"de"}, 2048, 900, std::set<std::string>{"NL", "BE"});
  EXPECT_EQ(c.maxImageDimension, 2048);
  EXPECT_EQ(c.minimumOCRDimension, 900);
  EXPECT_EQ(c.activeRegionCodes, (std::set<std::string>{"BE", "NL"}));
  EXPECT_EQ(c.recognitionLanguageOverride, (std::vector<std::string>{"nl-NL"}));
  EXPECT_EQ(c.languageHints, (std::vector<std::string>{"de"}));
  // Not a constructor argument: it starts off and is set on the finished object.
  EXPECT_FALSE(c.capitalsSecondLook);
  c.capitalsSecondLook = true;
  EXPECT_TRUE(c.capitalsSecondLook);
}

TEST(OCRTextRegion, HoldsItsFields) {
  const Uuid id = Uuid::random();
  OCRTextRegion region(id, "Invoice 42", Rect{0, 0.5, 1, 0.1});
  EXPECT_EQ(region.id, id);
  EXPECT_EQ(region.text, "Invoice 42");
  EXPECT_EQ(region.bounds, (Rect{0, 0.5, 1, 0.1}));
}

TEST(Rect, StandardizedMovesTheOrigin) {
  // A negative size means the rectangle extends left and up from its origin. Standardizing moves x
  // from 0.5 to 0.5 - 0.2 = 0.3 and y from 0.4 to 0.4 - 0.1 = 0.3, then makes both sizes positive,
  // so the same area is covered.
  const Rect r{0.5, 0.4, -0.2, -0.1};
  const Rect s = r.standardized();
  EXPECT_DOUBLE_EQ(s.x, 0.3);
  EXPECT_DOUBLE_EQ(s.y, 0.3);
  EXPECT_DOUBLE_EQ(s.width, 0.2);
  EXPECT_DOUBLE_EQ(s.height, 0.1);
  EXPECT_FALSE((Rect{0, 0, 0.1, 0.1}).intersection(Rect{0.2, 0.2, 0.1, 0.1}).has_value());
  // The squares share 0.2 to 0.4 on both axes, so the area is 0.2 * 0.2 = 0.04. Disjoint
  // rectangles, as above, give no value instead of an empty rectangle.
  auto overlap = (Rect{0, 0, 0.4, 0.4}).intersection(Rect{0.2, 0.2, 0.4, 0.4});
  ASSERT_TRUE(overlap);
  EXPECT_DOUBLE_EQ(overlap->area(), 0.04);
  EXPECT_EQ((Rect{0, 0, 0.1, 0.1}).united(Rect{0.5, 0.5, 0.5, 0.5}), (Rect{0, 0, 1, 1}));
}

TEST(CustomPattern, JsonForm) {
  const CustomPattern p("Case number", "ZK-\\d{6}");
  const json encoded = p;
  // The backslash is doubled in the raw string because JSON escapes it; both sides hold the
  // expression ZK-\d{6}.
  EXPECT_EQ(encoded, json::parse(R"({"label":"Case number","regex":"ZK-\\d{6}"})"));
  EXPECT_EQ(encoded.get<CustomPattern>(), p);

  // Extra members of any name are dropped.
  const auto extra = json::parse(R"({"label":"L","regex":"R","enabled":true,"regex2":1})");
  EXPECT_EQ(extra.get<CustomPattern>(), CustomPattern("L", "R"));
  EXPECT_EQ(json(extra.get<CustomPattern>()).size(), 2u);

  // Missing members, a number or null in place of a string, and values that are not objects must
  // throw, so that a damaged pattern is not read as an empty one. json::exception is the common
  // base, so the test accepts a missing key and a wrong type alike.
  for (const char* bad : {R"({"label":"L"})", R"({"regex":"R"})", R"({"label":"L","regex":3})",
                          R"({"label":null,"regex":"R"})", R"(["L","R"])", R"("L")"}) {
    EXPECT_THROW(json::parse(bad).get<CustomPattern>(), json::exception) << bad;
  }

  const auto list = json::parse(R"([{"label":"a","regex":"x"},{"label":"b","regex":"y"}])");
  const auto patterns = list.get<std::vector<CustomPattern>>();
  ASSERT_EQ(patterns.size(), 2u);
  EXPECT_EQ(patterns[1], CustomPattern("b", "y"));
  EXPECT_NE(CustomPattern("a", "x"), CustomPattern("a", "y"));
}
