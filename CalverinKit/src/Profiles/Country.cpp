/*
 * Keeps a fixed table of facts per country and builds one ready-made redaction profile from each
 * row. The accessors look their value up through the code that a Country holds, and preset()
 * returns a profile made once from those same accessors. Both arrays are indexed by the numeric
 * value of Country::Code, so their order has to follow that enumeration.
 */
#include "calverin/kit/Profiles/Country.h"

#include <calverin/platform/AsciiText.h>

namespace calverin::kit {

namespace {

struct Facts {
  std::string_view raw;
  std::string_view name;
  std::string_view reasonCodeSetID;
  std::vector<std::string> languages;
  // No value is not the same as an empty set: makePreset copies it over the standard
  // activeRegionCodes, and a profile without a value leaves the member out of its JSON.
  std::optional<std::set<std::string>> regionCodes;
  std::string_view description;
};

const Facts& facts(Country::Code code) {
  static const std::array<Facts, 6> table{{
      {"NL",
       "Netherlands",
       "nl-woo",
       {"nl-NL", "en-GB"},
       std::set<std::string>{"NL"},
       "BSN with its 11-check. Woo grounds such as 5.1.2e in the bar, and the inventory list."},
      {"BE",
       "Belgium",
       "be-openbaarheid",
       {"nl-BE", "fr-BE", "en-GB"},
       std::set<std::string>{"NL", "FR"},
       "National register numbers. Dutch and French on the same page; the federal openness grounds."},
      {"FR",
       "France",
       "fr-crpa",
       {"fr-FR", "en-GB"},
       std::set<std::string>{"FR"},
       "NIR and SIRET numbers. Names with particles, Me and Mme; CRPA grounds for occultation."},
      {"CA",
       "Canada",
       "ca-atia",
       {"en-CA", "fr-CA"},
       std::nullopt,
       "SIN numbers and A1A 1A1 postcodes. ATIA exemptions such as 19(1)."},
      {"UK",
       "United Kingdom",
       "uk-foia",
       {"en-GB"},
       std::nullopt,
       "National Insurance numbers. FOI section 40 and subject access requests."},
      {"IE",
       "Ireland",
       "ie-foi",
       {"en-IE", "en-GB"},
       std::nullopt,
       "PPS numbers and Eircodes. FOI Act 2014 section 37."},
  }};
  // The enumerator's value is the row number, so a new country needs its row at the matching
  // position here, its entry in preset() and a larger size for both arrays.
  return table[static_cast<std::size_t>(code)];
}

RedactionProfile makePreset(const Country& country) {
  RedactionProfile profile;  // the standard values
  const std::string lower = platform::text::asciiLowercase(country.rawValue());
  profile.id = "preset.country." + lower;
  profile.name = std::string(country.name());
  profile.activeRegionCodes = country.regionCodes();
  profile.recognitionLanguageOverride = country.recognitionLanguages();
  // Stored as "NL", unlike the lowercase end of the id "preset.country.nl", because fromRaw
  // compares exactly and Presets::description looks the country up by this text.
  profile.country = std::string(country.rawValue());
  profile.reasonCodeSetID = std::string(country.reasonCodeSetID());
  return profile;
}

}  // namespace

// The comparison is case-sensitive: "BE" gives Belgium, while "be" or an unknown code gives no
// value.
std::optional<Country> Country::fromRaw(std::string_view raw) noexcept {
  for (const Code code : allCases) {
    if (facts(code).raw == raw) return Country{code};
  }
  return std::nullopt;
}

std::string_view Country::rawValue() const noexcept { return facts(code).raw; }
std::string_view Country::name() const noexcept { return facts(code).name; }
std::string_view Country::reasonCodeSetID() const noexcept { return facts(code).reasonCodeSetID; }
std::vector<std::string> Country::recognitionLanguages() const { return facts(code).languages; }
std::optional<std::set<std::string>> Country::regionCodes() const { return facts(code).regionCodes; }
std::string_view Country::description() const noexcept { return facts(code).description; }

const RedactionProfile& Country::preset() const {
  // All the presets are built together on the first call and then kept, so the returned reference
  // stays valid after the Country itself is gone.
  static const std::array<RedactionProfile, 6> presets{
      makePreset(Country{Code::netherlands}),   makePreset(Country{Code::belgium}),
      makePreset(Country{Code::france}),        makePreset(Country{Code::canada}),
      makePreset(Country{Code::unitedKingdom}), makePreset(Country{Code::ireland})};
  return presets[static_cast<std::size_t>(code)];
}

}  // namespace calverin::kit
