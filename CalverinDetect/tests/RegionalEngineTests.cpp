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

// Schemes that share a form were told apart by region and checksum, not by the label before the
// value: "NIR:" fifteen digits that pass Luhn became a device number on an English page, and an
// NHS number written 3-3-3-1 became a Canadian SIN, and one written with hyphens a phone number.
// The label decides, on any page language.
TEST(EngineWithEveryDetector, TheLabelDecidesBetweenSchemesOfOneForm) {
  const struct {
    std::string line;
    std::string category;
    std::string value;
  } cases[] = {
      {"NHS number: 243 615 3663", "gb_nhs_number", "243 615 3663"},
      {"NHS number: 243 615 366 3", "gb_nhs_number", "243 615 366 3"},
      {"NHS No: 2436153663", "gb_nhs_number", "2436153663"},
      {"NHS number: 943-476-5919", "gb_nhs_number", "943-476-5919"},
      {"Phone: 943-476-5919", "phone_number", "943-476-5919"},
      {"NIR : 279034191675605", "fr_nir", "279034191675605"},
      {"NIR: 2 79 03 41 916 756 05", "fr_nir", "2 79 03 41 916 756 05"},
      {"TFN: 571 113 554", "au_tfn", "571 113 554"},
      {"SIN: 571 113 554", "ca_sin", "571 113 554"},
  };
  for (const std::string language : {"", "en-GB", "fr-FR", "en-AU", "en-CA"}) {
    EngineConfiguration configuration = EngineConfiguration::defaultConfiguration();
    if (!language.empty()) configuration.languageHints = {language};
    MurkveilEngine engine(configuration);
    for (const auto& c : cases) {
      std::string seen;
      bool right = false;
      for (const auto& r : engine.analyzeText({c.line}, AnalysisOptions::defaultOptions())) {
        if (r.tier() == DetectionTier::informational) continue;
        seen += " " + std::string(rawValue(r.category())) + "=" + r.matchedText().value_or("");
        if (r.matchedText().value_or("").find_first_of("0123456789") == std::string::npos) continue;
        if (std::string(rawValue(r.category())) == c.category && r.matchedText() == c.value)
          right = true;
        else
          ADD_FAILURE() << "[" << language << "] " << c.line << " also gave" << seen;
      }
      EXPECT_TRUE(right) << "[" << language << "] " << c.line << " gave" << seen;
    }
  }
}
