#pragma once
// Regional identifier expressions, grouped into packs per country or group of countries,
// and the one registry that lists every pack in a fixed order.
#include <calverin/detect/Models/DetectionTier.h>
#include <calverin/detect/Models/PIICategory.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace calverin::detect {

// One regional expression. Immutable once built; `validate` keeps no state and runs on any thread.
struct PatternSpec {
  using Validator = std::function<bool(std::string_view)>;

  PatternSpec(std::string id, PIICategory category, std::string rawPattern, bool normalizeInput, Validator validate,
              std::vector<std::string> contextKeywords, double minimumConfidence,
              std::optional<double> contextlessConfidence, std::optional<DetectionTier> tier, bool firesAnywhere)
      : id(std::move(id)),
        category(category),
        rawPattern(std::move(rawPattern)),
        normalizeInput(normalizeInput),
        validate(std::move(validate)),
        contextKeywords(std::move(contextKeywords)),
        minimumConfidence(minimumConfidence),
        contextlessConfidence(contextlessConfidence),
        tier(tier),
        firesAnywhere(firesAnywhere) {}

  std::string id;
  PIICategory category;
  std::string rawPattern;
  bool normalizeInput;
  Validator validate;  // empty: every match is accepted
  std::vector<std::string> contextKeywords;
  double minimumConfidence;
  std::optional<double> contextlessConfidence;
  std::optional<DetectionTier> tier;
  bool firesAnywhere;

  bool accepts(std::string_view text) const { return !validate || validate(text); }
};

// Every pack has the same shape: the regions it belongs to and its expressions in run order.
// `kind` names the pack's type ("NationalIDPack", "TWDetectorPack", ...) for diagnostics and tests.
struct DetectorPack {
  std::string kind;
  std::vector<std::string> regionCodes;
  std::vector<PatternSpec> patterns;

  bool overlaps(const std::set<std::string>& regions) const;
};

namespace NationalIDPacks {
// The national identifier packs, in table order.
const std::vector<DetectorPack>& all();
}  // namespace NationalIDPacks

namespace PackRegistry {

// Every pack in run order: the country packs with their own checks, the national table,
// then the vehicle and device packs.
const std::vector<DetectorPack>& allPacks();

std::vector<std::string> regions(std::string_view forLanguage);
std::set<std::string> languageRegionCodes(const std::vector<std::string>& languages);
// The current locale's region plus the regions of the preferred languages.
std::set<std::string> derivedRegionCodes(const std::vector<std::string>& preferredLanguages);
// Same, with the locale's region given (empty: the locale has none).
std::set<std::string> derivedRegionCodes(const std::vector<std::string>& preferredLanguages,
                                         std::string_view localeRegion);
std::vector<const DetectorPack*> activePacks(const std::set<std::string>& regions);

}  // namespace PackRegistry
}  // namespace calverin::detect

namespace calverin::detect {

// The five packs with checks of their own, in registry order: TW, HK, MY, EG, CN.
namespace CountryPacks {
const std::vector<DetectorPack>& all();
// Their validators, exposed for tests.
bool validateRCID(std::string_view text);
bool validateHKID(std::string_view text);
std::optional<int> hkLetterValue(char32_t c);
bool validateMYNRIC(std::string_view text);
bool validateEgyptianNID(std::string_view text);
bool validateCNResidentID18(std::string_view text);
bool validateCNResidentID15(std::string_view text);
}  // namespace CountryPacks

// Number plates of NL, FR and BE, vehicle identification numbers and device identities.
namespace VehicleIDPacks {
const std::vector<DetectorPack>& all();
}

namespace VehicleIDCheck {
bool vinNorthAmerica(std::string_view text);
bool vinShape(std::string_view text);
bool imei(std::string_view text);
}  // namespace VehicleIDCheck

}  // namespace calverin::detect
