#include <gtest/gtest.h>

#include <set>

#include "calverin/detect/Engine/MurkveilEngine.h"

using namespace calverin::detect;

// Every detector: regional packs, form fields, data detectors, user patterns, and the engine's
// own language-model stage (dates of birth, CJK names) all reach analyzeText's findings.
TEST(EngineWithEveryDetector, AnalyzeTextFindsEachKind) {
  EngineConfiguration configuration({DetectionTier::deterministic, DetectionTier::fuzzy}, {},
                                    {CustomPattern("Matter", R"(MAT-\d{5})")}, std::nullopt, {"nl"}, 4096, 1500,
                                    std::set<std::string>{"NL", "ES"});
  MurkveilEngine engine(configuration);
  ASSERT_EQ(engine.tier1Detectors().size(), 7u);
  const auto results = engine.analyzeText(
      {"Dossier MAT-12345 van de klant.", "Naam: Jan Jansen", "DNI: 12345678Z", "Geboren 12 mei 1980 in Utrecht.",
       "Send it to 1600 Pennsylvania Avenue NW, Washington, DC 20500.", "申请表 姓名 栏", "王小明"},
      AnalysisOptions::defaultOptions());
  std::set<std::string> prefixes;
  std::string found;
  for (const auto& r : results) {
    prefixes.insert(r.detectorID().substr(0, r.detectorID().find('.')));
    found += " " + r.detectorID() + "=" + r.matchedText().value_or("");
  }
  for (const char* expected : {"CustomPatternsDetector", "DocumentLayoutDetector", "RegionalPIIDetector",
                               "DataDetectorBridge", "EntityDetector", "CJKNameHeuristic"})
    EXPECT_TRUE(prefixes.count(expected)) << expected << " among" << found;
}
