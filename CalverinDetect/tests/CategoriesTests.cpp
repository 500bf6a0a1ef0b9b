/*
 * Pins down the tables that describe each PII category: its raw value, names, tier, national
 * identifier, list group, severity and whether its values spread. Most tests walk
 * allPIICategories(), so a category added there is checked at once and also changes the fixed
 * totals. The remaining tests hold hand-written rows for values that follow no pattern. The tests
 * share no state and can run in any order.
 */
#include <calverin/detect/Detectors/ValuePropagator.h>
#include <calverin/detect/Models/CategoryGroup.h>
#include <calverin/detect/Models/PIICategory.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using namespace calverin::detect;

TEST(PIICategory, EveryRawValueRoundTripsAndIsUnique) {
  // Both sets keep views and not copies, so the text behind rawValue and caseName has to outlive
  // the loop.
  std::set<std::string_view> raws;
  std::set<std::string_view> cases;
  ASSERT_EQ(allPIICategories().size(), 108u);
  for (PIICategory c : allPIICategories()) {
    auto back = piiCategoryFromRaw(rawValue(c));
    // Asserted and not merely expected, because reading *back from an empty optional on the next
    // line would be undefined.
    ASSERT_TRUE(back.has_value()) << rawValue(c);
    EXPECT_EQ(*back, c);
    // insert() reports false in second when the value is already in the set, so the category that
    // comes later in the list is the one named as the duplicate.
    EXPECT_TRUE(raws.insert(rawValue(c)).second) << "duplicate raw value " << rawValue(c);
    EXPECT_TRUE(cases.insert(caseName(c)).second) << "duplicate case name " << caseName(c);
    EXPECT_FALSE(displayName(c).empty());
    EXPECT_EQ(localizationKey(c), "PIICategory." + std::string(caseName(c)));
  }
}

TEST(PIICategory, DeclarationOrderIsFixed) {
  // The positions are spot checks along the list, from index 0 to 107. A category put in at index
  // 30 would leave creditCard at 22 but push ilNationalID from 51 to 52, and the later ones with
  // it.
  auto all = allPIICategories();
  EXPECT_EQ(all.front(), PIICategory::awsAccessKeyID);
  EXPECT_EQ(all[22], PIICategory::creditCard);
  EXPECT_EQ(all[51], PIICategory::ilNationalID);
  EXPECT_EQ(all[91], PIICategory::personalName);
  EXPECT_EQ(all[101], PIICategory::legalReference);
  EXPECT_EQ(all.back(), PIICategory::manualRedaction);
}

TEST(PIICategory, DefaultTierCounts) {
  std::map<DetectionTier, int> counts;
  // A tier not yet in the map starts at 0, so a tier without categories would be compared as 0.
  // The four expected counts add up to the whole list: 60 + 43 + 4 + 1 = 108.
  for (PIICategory c : allPIICategories()) ++counts[tier(c)];
  EXPECT_EQ(counts[DetectionTier::deterministic], 60);
  EXPECT_EQ(counts[DetectionTier::fuzzy], 43);
  EXPECT_EQ(counts[DetectionTier::optIn], 4);
  EXPECT_EQ(counts[DetectionTier::informational], 1);
  EXPECT_EQ(tier(PIICategory::legalReference), DetectionTier::informational);
  // With the opt-in count fixed at 4 above, these four are the whole opt-in tier, just as
  // legalReference is the whole informational one.
  for (auto c : {PIICategory::chatOverlayName, PIICategory::browserTabTitle, PIICategory::whiteboardContent,
                 PIICategory::calendarAttendee}) {
    EXPECT_EQ(tier(c), DetectionTier::optIn) << rawValue(c);
  }
}

TEST(PIICategory, FromRawIsExact) {
  EXPECT_EQ(piiCategoryFromRaw("email_address"), PIICategory::emailAddress);
  // The lookup neither folds case nor trims: one space or a final newline is enough to miss. The
  // case name emailAddress is no raw value either, and an empty string gives no category.
  for (const char* bad :
       {"Email_address", "EMAIL_ADDRESS", "email_address ", " email_address", "emailAddress", "", "email_address\n"}) {
    EXPECT_FALSE(piiCategoryFromRaw(bad).has_value()) << '"' << bad << '"';
  }
}

// Raw values are not derivable from case names; these are the irregular ones.
TEST(PIICategory, IrregularRawValuesAndNames) {
  // Display names cannot be derived any more than raw values can: licensePlateUK shows no country
  // while licensePlateNL does, and manualRedaction is shown as "Drawn Region". The tier is
  // repeated in each row because the totals in DefaultTierCounts would not notice two categories
  // trading tiers.
  struct Row {
    PIICategory c;
    const char* raw;
    DetectionTier tier;
    const char* display;
  };
  const Row rows[] = {
      {PIICategory::openAIKey, "openai_key", DetectionTier::deterministic, "OpenAI API Key"},
      {PIICategory::trTCKimlik, "tr_tc_kimlik", DetectionTier::deterministic, "TC Kimlik (Türkiye)"},
      {PIICategory::licensePlateUK, "license_plate_uk", DetectionTier::deterministic, "Licence Plate"},
      {PIICategory::licensePlateNL, "license_plate_nl", DetectionTier::deterministic, "Licence Plate (Netherlands)"},
      {PIICategory::stripeTestKey, "stripe_test_key", DetectionTier::fuzzy, "Stripe Test Key"},
      {PIICategory::envCredential, "env_credential", DetectionTier::fuzzy, "Env credential"},
      {PIICategory::githubPAT, "github_pat", DetectionTier::deterministic, "GitHub Token"},
      {PIICategory::genericHighEntropySecret, "generic_high_entropy_secret", DetectionTier::deterministic,
       "High-entropy secret"},
      {PIICategory::imei, "imei", DetectionTier::fuzzy, "IMEI"},
      {PIICategory::noFodselsnummer, "no_fodselsnummer", DetectionTier::deterministic, "Fødselsnummer (Norway)"},
      {PIICategory::czRodneCislo, "cz_rodne_cislo", DetectionTier::fuzzy, "Rodné číslo (Czechia)"},
      {PIICategory::beRijksregisternummer, "be_rijksregisternummer", DetectionTier::deterministic,
       "National Register Number (Belgium)"},
      {PIICategory::organisationName, "organisation_name", DetectionTier::fuzzy, "Organisation"},
      {PIICategory::unreadText, "unread_text", DetectionTier::fuzzy, "Unread Text"},
      {PIICategory::manualRedaction, "manual_redaction", DetectionTier::deterministic, "Drawn Region"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(rawValue(r.c), r.raw);
    EXPECT_EQ(tier(r.c), r.tier) << r.raw;
    EXPECT_EQ(displayName(r.c), r.display) << r.raw;
  }
  // The localization key is built from the case name and not the raw value, so it keeps the
  // capitals of awsAccessKeyID.
  EXPECT_EQ(localizationKey(PIICategory::ipv4Address), "PIICategory.ipv4Address");
  EXPECT_EQ(localizationKey(PIICategory::awsAccessKeyID), "PIICategory.awsAccessKeyID");
}

TEST(PIICategory, NationalIdentifiers) {
  int withID = 0;
  for (PIICategory c : allPIICategories()) {
    const auto& id = nationalID(c);
    // Categories without a national identifier are passed over here; the total after the loop
    // catches one that has lost its entry.
    if (!id) continue;
    ++withID;
    EXPECT_EQ(id->region.size(), 2u) << rawValue(c);
    EXPECT_FALSE(id->names.empty()) << rawValue(c);
  }
  // 40 of the 108 categories carry an identifier, which leaves 68 without.
  EXPECT_EQ(withID, 40);

  // Having no entry here says nothing about severity: ssn and hkID are expected in the identity
  // group further down, while ilNationalID has an entry and is expected in the group for
  // everything else.
  for (auto c : {PIICategory::twNationalID, PIICategory::hkID, PIICategory::cnResidentID, PIICategory::twARC,
                 PIICategory::myNRIC, PIICategory::egNationalID, PIICategory::niNumber, PIICategory::ssn,
                 PIICategory::itin, PIICategory::idNumber, PIICategory::personalName}) {
    EXPECT_FALSE(nationalID(c).has_value()) << rawValue(c);
  }

  using Names = std::map<std::string, std::string>;
  // The names are keyed by language code and compared as whole maps, so an extra translation fails
  // as surely as a missing one. English is not guaranteed: the Thai and Saudi entries hold only
  // their own language.
  EXPECT_EQ(nationalID(PIICategory::ruSNILS)->names, (Names{{"en", "SNILS"}, {"ru", "СНИЛС"}}));
  EXPECT_EQ(nationalID(PIICategory::ruSNILS)->region, "RU");
  EXPECT_EQ(nationalID(PIICategory::thNationalID)->names, (Names{{"th", "เลขประจำตัวประชาชน"}}));
  EXPECT_EQ(nationalID(PIICategory::saNationalID)->names, (Names{{"ar", "رقم الهوية"}}));
  EXPECT_EQ(nationalID(PIICategory::ilNationalID)->names, (Names{{"en", "Teudat Zehut"}, {"he", "תעודת זהות"}}));
  EXPECT_EQ(nationalID(PIICategory::beRijksregisternummer)->names, (Names{{"en", "National Register Number"},
                                                                          {"nl", "Rijksregisternummer"},
                                                                          {"fr", "Numéro de registre national"}}));
  EXPECT_EQ(nationalID(PIICategory::beEnterpriseNumber)->names,
            (Names{{"en", "Enterprise number"}, {"nl", "Ondernemingsnummer"}, {"fr", "Numéro d'entreprise"}}));
  EXPECT_EQ(nationalID(PIICategory::beEnterpriseNumber)->region, "BE");
  EXPECT_EQ(nationalID(PIICategory::gbNHSNumber)->region, "GB");
  // Only the French name is compared here. at() throws when the key is missing, which fails the
  // test instead of adding an empty entry.
  EXPECT_EQ(nationalID(PIICategory::caRAMQ)->names.at("fr"), "Numéro d'assurance maladie");
  EXPECT_EQ(nationalID(PIICategory::nzNHI)->names, (Names{{"en", "NHI number"}}));
}

// Every category's place in the lists, its severity and whether its values spread: the named
// ones below, and for every other category rank 5, not severe, not spread.
TEST(PIICategory, GroupsRankSeverityAndSpreadingOfEveryCategory) {
  struct Expected {
    CategoryGroup group;
    int rank;
    bool highSeverity;
    bool propagating;
  };
  using C = PIICategory;
  using G = CategoryGroup;
  // These two rows are shared by many categories below, so changing one changes what is expected
  // of all that use it.
  const Expected identity{G::identity, 3, true, true};
  const Expected account{G::account, 4, true, true};
  const std::map<PIICategory, Expected> named{
      {C::personalName, {G::personalName, 0, false, true}},
      {C::emailAddress, {G::contact, 1, false, true}},
      {C::phoneNumber, {G::contact, 1, false, true}},
      {C::postalAddress, {G::address, 2, false, true}},
      {C::streetAddress, {G::address, 2, false, true}},
      {C::niNumber, identity},
      {C::ssn, identity},
      {C::idNumber, identity},
      {C::twNationalID, identity},
      {C::hkID, identity},
      {C::cnResidentID, identity},
      {C::twARC, identity},
      {C::myNRIC, identity},
      {C::egNationalID, identity},
      {C::dateOfBirth, identity},
      {C::creditCard, account},
      {C::iban, account},
      {C::sortCode, account},
      {C::longNumericID, account},
      {C::manualRedaction, {G::manualRedaction, 9, false, true}},
      {C::customPattern, {G::other, 5, false, true}},
  };
  for (PIICategory c : allPIICategories()) {
    const auto found = named.find(c);
    // A category without a row must match the default, so a new one that should be severe or
    // spread needs its own row in the map. customPattern has a row only because it spreads; its
    // group, rank and severity equal the default.
    const Expected want = found == named.end() ? Expected{G::other, 5, false, false} : found->second;
    EXPECT_EQ(categoryGroup(c), want.group) << caseName(c);
    EXPECT_EQ(listRank(c), want.rank) << caseName(c);
    EXPECT_EQ(isHighSeverity(c), want.highSeverity) << caseName(c);
    EXPECT_EQ(ValuePropagator::propagating().contains(c), want.propagating) << caseName(c);
  }
}
