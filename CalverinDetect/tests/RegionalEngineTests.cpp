#include <gtest/gtest.h>

#include <set>

#include "calverin/detect/Engine/MurkveilEngine.h"

using namespace calverin::detect;

// The tier-1 run with every detector: regional packs, form fields, data detectors, user
// patterns and CJK names all reach analyzeText's findings.
TEST(EngineWithEveryDetector, AnalyzeTextFindsEachKind) {
  EngineConfiguration configuration({DetectionTier::deterministic, DetectionTier::fuzzy}, {},
                                    {CustomPattern("Matter", R"(MAT-\d{5})")}, std::nullopt, {"nl"}, 4096, 1500,
                                    std::set<std::string>{"NL", "ES"});
  MurkveilEngine engine(configuration);
  ASSERT_EQ(engine.tier1Detectors().size(), 7u);
  const auto results = engine.analyzeText(
      {"Dossier MAT-12345 van de klant.", "Naam: Jan Jansen", "DNI: 12345678Z", "Geboren 12 mei 1980 in Utrecht.",
       "申请表 姓名 栏", "王小明"},
      AnalysisOptions::defaultOptions());
  std::set<std::string> prefixes;
  for (const auto& r : results) prefixes.insert(r.detectorID().substr(0, r.detectorID().find('.')));
  for (const char* expected : {"CustomPatternsDetector", "DocumentLayoutDetector", "RegionalPIIDetector",
                               "DataDetectorBridge", "CJKNameHeuristic"})
    EXPECT_TRUE(prefixes.count(expected)) << expected;
}
