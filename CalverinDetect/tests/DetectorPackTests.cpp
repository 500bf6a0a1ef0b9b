/*
 * Checks the pattern tables of the detector packs and the step from language tags to regions to
 * active packs. One helper looks a pattern up by id across the registry, and another compiles its
 * raw expression with ICU and returns the first match. A match only shows that the text has the
 * right form; the pattern's accepts function then judges the value, so several tests use both in
 * turn. No engine runs here: keywords, confidences and tiers are checked as stored settings, not
 * by their effect on findings.
 */
#include <gtest/gtest.h>
#include <unicode/regex.h>

#include <memory>

#include "calverin/detect/DetectorPacks/DetectorPack.h"

using namespace calverin::detect;

namespace {

// If two patterns had the same id, the first in registry order would be returned. An unknown id
// throws, so a misspelt or removed id ends the test instead of yielding an empty pattern.
const PatternSpec& specNamed(const std::string& id) {
  for (const auto& pack : PackRegistry::allPacks())
    for (const auto& spec : pack.patterns)
      if (spec.id == id) return spec;
  throw std::runtime_error("no pattern " + id);
}

// The whole text of the first match, or empty.
std::string firstMatch(const PatternSpec& spec, const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  // The flags are 0, so an option such as ignoring case has to be written in the pattern itself.
  // Pattern and matcher belong to the caller, hence the unique_ptr.
  std::unique_ptr<icu::RegexPattern> pattern(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(spec.rawPattern), 0, status));
  // A text of its own, because an empty string already means that the pattern is fine but found
  // nothing.
  if (U_FAILURE(status)) return "<compile error>";
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);  // the matcher keeps a reference
  std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(input, status));
  std::string out;
  if (m->find()) m->group(status).toUTF8String(out);
  return out;
}

}  // namespace

// The totals and the first and last region are fixed, so adding, removing or reordering packs
// means changing this test as well.
TEST(NationalIDPacks, TableShape) {
  const auto& packs = NationalIDPacks::all();
  ASSERT_EQ(packs.size(), 30u);
  size_t patterns = 0;
  for (const auto& pack : packs) {
    EXPECT_EQ(pack.regionCodes.size(), 1u);
    EXPECT_EQ(pack.kind, "NationalIDPack");
    patterns += pack.patterns.size();
    for (const auto& spec : pack.patterns) {
      EXPECT_TRUE(spec.normalizeInput) << spec.id;
      // Matching against empty text is just a way to compile each expression. No match is fine;
      // only the compile error fails.
      EXPECT_NE(firstMatch(spec, ""), "<compile error>") << spec.id;
    }
  }
  EXPECT_EQ(patterns, 43u);
  EXPECT_EQ(packs.front().regionCodes[0], "IL");
  EXPECT_EQ(packs.back().regionCodes[0], "GB");
  for (const auto& pack : packs) {
    if (pack.regionCodes[0] == "BE") {
      EXPECT_EQ(pack.patterns.size(), 3u);
    }
    if (pack.regionCodes[0] == "AU") {
      EXPECT_EQ(pack.patterns.size(), 4u);
    }
  }
}

TEST(NationalIDPacks, MatchesAndChecks) {
  const auto& cpf = specNamed("br.cpf");
  // Groups of 2-3-3-1 digits, where a CPF has 3-3-3-2.
  EXPECT_EQ(firstMatch(cpf, "no 12.345.678-9 here"), "");
  EXPECT_EQ(firstMatch(cpf, "CPF 123.456.789-09."), "123.456.789-09");
  // The check digits fit by the public CPF rule: the first weighted sum is 210, which leaves 1
  // modulo 11 and gives 0; the second is 255, which leaves 2 and gives 9.
  EXPECT_TRUE(cpf.accepts("123.456.789-09"));
  EXPECT_EQ(cpf.tier, DetectionTier::deterministic);

  const auto& enterprise = specNamed("be.enterprise_number");
  EXPECT_EQ(firstMatch(enterprise, "BTW BE 0123.456.749"), "BE 0123.456.749");
  // The last two digits are the check: 1234567 leaves 48 modulo 97, and 97 - 48 = 49.
  EXPECT_TRUE(enterprise.accepts("BE 0123.456.749"));

  const auto& register_ = specNamed("be.rijksregisternummer");
  EXPECT_EQ(firstMatch(register_, "90.01.01-001.23"), "90.01.01-001.23");
  // Same kind of check as the enterprise number: 900101001 leaves 74 modulo 97, and 97 - 74 = 23.
  EXPECT_TRUE(register_.accepts("90.01.01-001.23"));
  EXPECT_EQ(register_.minimumConfidence, 1.0);
  EXPECT_FALSE(register_.tier.has_value());
  const auto& bare = specNamed("be.rijksregisternummer_bare");
  EXPECT_EQ(bare.tier, DetectionTier::fuzzy);
  EXPECT_EQ(bare.contextlessConfidence, 0.7);

  // Keywords but no contextless confidence and not anywhere: never reported unlabelled.
  for (const char* id : {"us.routing_number", "vn.cccd", "au.acn"}) {
    const auto& s = specNamed(id);
    EXPECT_FALSE(s.contextlessConfidence.has_value()) << id;
    EXPECT_FALSE(s.firesAnywhere) << id;
    EXPECT_FALSE(s.contextKeywords.empty()) << id;
  }
  // The ACN pattern does not start inside a run of digit groups.
  EXPECT_EQ(firstMatch(specNamed("au.acn"), "004 085 616"), "004 085 616");
  // The date part is checked against the calendar: 29 February can exist, 30 February can't.
  EXPECT_TRUE(specNamed("dk.cpr").accepts("290200-1234"));
  EXPECT_FALSE(specNamed("dk.cpr").accepts("300200-1234"));
  EXPECT_TRUE(specNamed("ca.sin").accepts("130 692 544"));
  EXPECT_FALSE(specNamed("ca.sin").accepts("046 454 286"));  // Luhn holds, but 0 is no first digit
  // The Luhn sum here is 58, no multiple of ten, unlike the 50 of the number above.
  EXPECT_FALSE(specNamed("ca.sin").accepts("846 454 286"));
  // The two numbers differ only in their first three digits, so the prefix decides: 001 passes and
  // 097 doesn't.
  EXPECT_TRUE(specNamed("vn.cccd").accepts("001099001234"));
  EXPECT_FALSE(specNamed("vn.cccd").accepts("097099001234"));
  EXPECT_EQ(specNamed("il.teudat_zehut").contextKeywords.front(), "ת.ז");
}

TEST(PackRegistry, LanguagesToRegions) {
  using Set = std::set<std::string>;
  // The result is the union over all hints, and a region named more than once, such as CA, appears
  // once.
  EXPECT_EQ(PackRegistry::languageRegionCodes({"en-GB", "fr-CA"}),
            (Set{"US", "GB", "IE", "CA", "AU", "NZ", "FR", "BE", "LU"}));
  EXPECT_TRUE(PackRegistry::languageRegionCodes({"zh"}).empty());
  // Tags are matched as written: neither the upper-case "EN" nor the full word "english" is taken
  // for "en".
  EXPECT_TRUE(PackRegistry::languageRegionCodes({"EN"}).empty());
  EXPECT_TRUE(PackRegistry::languageRegionCodes({"english"}).empty());
  EXPECT_TRUE(PackRegistry::languageRegionCodes({}).empty());
  EXPECT_EQ(PackRegistry::regions("nb-NO"), std::vector<std::string>{"NO"});
  EXPECT_EQ(PackRegistry::regions("no"), std::vector<std::string>{"NO"});
  EXPECT_EQ(PackRegistry::regions("nn"), std::vector<std::string>{"NO"});
  // The longer tag brings regions although plain "zh" above brings none.
  EXPECT_EQ(PackRegistry::languageRegionCodes({"zh-Hant-TW"}), (Set{"TW", "HK", "MO"}));
  EXPECT_TRUE(PackRegistry::derivedRegionCodes({}, "").empty());
  EXPECT_EQ(PackRegistry::derivedRegionCodes({"nl-BE"}, "BE"), (Set{"BE", "NL"}));
}

TEST(PackRegistry, ActivePacksKeepRegistryOrder) {
  EXPECT_TRUE(PackRegistry::activePacks({}).empty());
  const auto belgian = PackRegistry::activePacks({"BE"});
  ASSERT_FALSE(belgian.empty());
  EXPECT_EQ(belgian.front()->regionCodes, std::vector<std::string>{"BE"});
  // Relies on registry order: the pack with the register number has to come before any other pack
  // that covers BE.
  EXPECT_EQ(belgian.front()->patterns.front().id, "be.rijksregisternummer");
  for (const auto* pack : belgian) EXPECT_TRUE(pack->overlaps({"BE"}));
}
