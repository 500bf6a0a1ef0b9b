#pragma once
// The settings an engine instance is created with.
#include <calverin/detect/Models/CustomPattern.h>
#include <calverin/detect/Models/DetectionTier.h>
#include <calverin/detect/Models/PIICategory.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace calverin::detect {

struct EngineConfiguration {
  // Note the argument order: minimumOCRDimension comes before activeRegionCodes.
  // capitalsSecondLook is not an argument; it starts false.
  EngineConfiguration(std::set<DetectionTier> enabledTiers, std::set<PIICategory> disabledCategories,
                      std::vector<CustomPattern> customPatterns,
                      std::optional<std::vector<std::string>> recognitionLanguageOverride,
                      std::vector<std::string> languageHints, int maxImageDimension, int minimumOCRDimension,
                      std::optional<std::set<std::string>> activeRegionCodes);

  std::set<DetectionTier> enabledTiers;
  std::set<PIICategory> disabledCategories;
  std::vector<CustomPattern> customPatterns;
  // Absent: the system's preferred languages are used.
  std::optional<std::vector<std::string>> recognitionLanguageOverride;
  std::vector<std::string> languageHints;
  // Largest longest side, in pixels, of an image handed to recognition.
  int maxImageDimension;
  // Regions whose national identifiers are always looked for.
  std::optional<std::set<std::string>> activeRegionCodes;
  // Smallest longest side, in pixels; smaller images are enlarged.
  int minimumOCRDimension;
  bool capitalsSecondLook = false;
  // Each page read a second time with the recogniser's dictionary and language model as its
  // corrected reading, the second opinion a line must agree with to count as read and the text the
  // name and date detectors read. Off, the corrected reading is the raw reading itself.
  bool correctedReadingOfItsOwn = false;

  // Deterministic and fuzzy tiers.
  static const EngineConfiguration& defaultConfiguration();
  // Deterministic tier only.
  static const EngineConfiguration& tier1Only();
  // Deterministic, fuzzy and opt-in tiers.
  static const EngineConfiguration& aggressive();
};

}  // namespace calverin::detect
