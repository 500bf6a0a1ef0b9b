/*
 * Builds engine configurations and offers three shared presets that differ only in the tiers they
 * enable.
 */
#include <calverin/detect/Models/EngineConfiguration.h>

#include <utility>

namespace calverin::detect {

// The containers are taken by value and moved into place, so a caller that passes temporaries pays
// for no copy.
EngineConfiguration::EngineConfiguration(std::set<DetectionTier> enabledTiers, std::set<PIICategory> disabledCategories,
                                         std::vector<CustomPattern> customPatterns,
                                         std::optional<std::vector<std::string>> recognitionLanguageOverride,
                                         std::vector<std::string> languageHints, int maxImageDimension,
                                         int minimumOCRDimension,
                                         std::optional<std::set<std::string>> activeRegionCodes)
    : enabledTiers(std::move(enabledTiers)),
      disabledCategories(std::move(disabledCategories)),
      customPatterns(std::move(customPatterns)),
      recognitionLanguageOverride(std::move(recognitionLanguageOverride)),
      languageHints(std::move(languageHints)),
      maxImageDimension(maxImageDimension),
      activeRegionCodes(std::move(activeRegionCodes)),
      minimumOCRDimension(minimumOCRDimension) {}

namespace {
EngineConfiguration preset(std::set<DetectionTier> tiers) {
  // A preset disables no category, adds no custom pattern, and leaves the language override and
  // the region codes unset; 4096 is the largest image dimension and 1500 the smallest for
  // recognition.
  return EngineConfiguration(std::move(tiers), {}, {}, std::nullopt, {}, 4096, 1500, std::nullopt);
}
}  // namespace

const EngineConfiguration& EngineConfiguration::defaultConfiguration() {
  // A local static is built once, even when threads race to the first call, and the returned
  // reference stays valid until static objects are destroyed at exit.
  static const EngineConfiguration config = preset({DetectionTier::deterministic, DetectionTier::fuzzy});
  return config;
}

const EngineConfiguration& EngineConfiguration::tier1Only() {
  static const EngineConfiguration config = preset({DetectionTier::deterministic});
  return config;
}

const EngineConfiguration& EngineConfiguration::aggressive() {
  // Opt-in categories are enabled by this preset alone; the informational tier is in none of the
  // three.
  static const EngineConfiguration config =
      preset({DetectionTier::deterministic, DetectionTier::fuzzy, DetectionTier::optIn});
  return config;
}

}  // namespace calverin::detect
