/*
 * Joins the country, national and vehicle packs into one list and picks the ones that apply to a
 * user. Preferred languages are turned into region codes through a fixed table, the locale's own
 * region is added, and activePacks() keeps the packs that share a code with that set. Region codes
 * are compared exactly, so they must be upper case by then.
 */
#include "calverin/detect/DetectorPacks/DetectorPack.h"

#include <unicode/locid.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace calverin::detect {

// One shared code is enough. An empty set on either side gives false.
bool DetectorPack::overlaps(const std::set<std::string>& regions) const {
  return std::any_of(regionCodes.begin(), regionCodes.end(),
                     [&](const std::string& r) { return regions.count(r) > 0; });
}

namespace PackRegistry {
namespace {

// Script matters for Chinese: "zh-Hant-TW" finds the zh-Hant row, but plain "zh" or "zh-TW" finds
// none and adds no region.
const std::vector<std::pair<std::string, std::vector<std::string>>>& languageAffinityMap() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> map = {
      {"zh-Hant", {"TW", "HK", "MO"}},
      {"zh-Hans", {"CN", "SG", "MY"}},
      {"ar", {"EG", "SA"}},
      {"en", {"US", "GB", "IE", "CA", "AU", "NZ"}},
      {"ms", {"MY", "SG"}},
      {"id", {"MY", "ID"}},
      {"ko", {"KR"}},
      {"ja", {"JP"}},
      {"he", {"IL"}},
      {"lb", {"LU"}},
      {"es", {"ES"}},
      {"it", {"IT"}},
      {"fr", {"FR", "BE", "CA", "LU"}},
      {"de", {"DE"}},
      {"nl", {"NL", "BE"}},
      {"pl", {"PL"}},
      {"sv", {"SE"}},
      {"da", {"DK"}},
      {"nb", {"NO"}},
      {"nn", {"NO"}},
      {"no", {"NO"}},
      {"pt", {"BR"}},
      {"tr", {"TR"}},
      {"ro", {"RO"}},
      {"cs", {"CZ"}},
      {"ru", {"RU"}},
      {"th", {"TH"}},
      {"vi", {"VN"}},
      {"hi", {"IN"}},
  };
  return map;
}

// Exact, case-sensitive: "en-GB" matches "en"; "english" and "EN" do not.
bool matches(std::string_view key, std::string_view language) {
  // The length test comes first because it keeps the index key.size() in range. The hyphen test
  // stops "nob" from matching "no".
  if (language == key) return true;
  return language.size() > key.size() && language.substr(0, key.size()) == key && language[key.size()] == '-';
}

std::vector<DetectorPack> buildAll() {
  // The order decides the order of findings; it gives no pack priority over another.
  std::vector<DetectorPack> packs;
  // Pointers are listed so that the three vectors are not copied just to loop over them; the packs
  // themselves are copied once, by insert.
  for (const auto* group : {&CountryPacks::all(), &NationalIDPacks::all(), &VehicleIDPacks::all()})
    packs.insert(packs.end(), group->begin(), group->end());
  return packs;
}

}  // namespace

// activePacks() hands out pointers into this list, so it must never be changed after it is built.
const std::vector<DetectorPack>& allPacks() {
  static const std::vector<DetectorPack> packs = buildAll();
  return packs;
}

// Codes come back in table order, and an unknown language gives an empty list.
std::vector<std::string> regions(std::string_view forLanguage) {
  std::vector<std::string> out;
  for (const auto& [key, codes] : languageAffinityMap())
    if (matches(key, forLanguage)) out.insert(out.end(), codes.begin(), codes.end());
  return out;
}

// Languages that lead to the same region add it once: "nb" and "nn" both give NO.
std::set<std::string> languageRegionCodes(const std::vector<std::string>& languages) {
  std::set<std::string> out;
  for (const auto& language : languages)
    for (auto& code : regions(language)) out.insert(std::move(code));
  return out;
}

// The result is a union. Region "gb" with language "fr-CA" gives BE, CA, FR, GB and LU: the
// language brings in its whole row, not only the region in its tag.
std::set<std::string> derivedRegionCodes(const std::vector<std::string>& preferredLanguages,
                                         std::string_view localeRegion) {
  std::set<std::string> out;
  if (!localeRegion.empty()) {
    std::string upper(localeRegion);
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out.insert(upper);
  }
  for (auto& code : languageRegionCodes(preferredLanguages)) out.insert(code);
  return out;
}

// A default locale without a country gives an empty string, which the other overload leaves out.
std::set<std::string> derivedRegionCodes(const std::vector<std::string>& preferredLanguages) {
  return derivedRegionCodes(preferredLanguages, icu::Locale::getDefault().getCountry());
}

// The pointers do not own the packs and stay valid for the life of the program. No regions means
// no packs.
std::vector<const DetectorPack*> activePacks(const std::set<std::string>& regions) {
  std::vector<const DetectorPack*> out;
  for (const auto& pack : allPacks())
    if (pack.overlaps(regions)) out.push_back(&pack);
  return out;
}

}  // namespace PackRegistry
}  // namespace calverin::detect
