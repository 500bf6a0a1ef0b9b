/*
 * Checks the number validators of the country packs and of vehicles and devices, then the order in
 * which the registry lists its packs and picks them for a region. The validators are fed one good
 * number and variants that each break a rule, so a failure points at that rule. The registry tests
 * rely on positions, which makes the order of the packs part of what is fixed.
 */
#include <gtest/gtest.h>

#include "calverin/detect/DetectorPacks/DetectorPack.h"

using namespace calverin::detect;
namespace CP = CountryPacks;

TEST(CountryPacks, Validators) {
  // Taiwan
  EXPECT_TRUE(CP::validateRCID("A123456789"));
  EXPECT_TRUE(CP::validateRCID("a123456789"));  // checked in upper case
  // With A as 10, the weighted sum before the last digit is 1 + 120 = 121. Adding 9 gives 130, a
  // multiple of 10; adding 8 does not.
  EXPECT_FALSE(CP::validateRCID("A123456788"));
  EXPECT_FALSE(CP::validateRCID("1123456789"));   // first character is no letter
  EXPECT_FALSE(CP::validateRCID("A1234567890"));  // 11 characters
  // Hong Kong: 36 stands for the missing second letter; "A" as check means 10.
  EXPECT_TRUE(CP::validateHKID("A123456(3)"));
  EXPECT_TRUE(CP::validateHKID("A1234563"));
  // The sum is 36*9 + 10*8 + 1*7 + 2*6 + 3*5 + 4*4 + 5*3 + 6*2 = 481. Adding 3 gives 484 = 44*11,
  // so 3 fits and 4 fails.
  EXPECT_FALSE(CP::validateHKID("A123456(4)"));
  EXPECT_TRUE(CP::validateHKID("AB987654(3)"));
  EXPECT_EQ(CP::hkLetterValue(U'A'), 10);
  EXPECT_EQ(CP::hkLetterValue(U'Z'), 35);
  EXPECT_FALSE(CP::hkLetterValue(U'a').has_value());
  // Malaysia: month and day ranges only, no calendar.
  EXPECT_TRUE(CP::validateMYNRIC("900231-14-5678"));
  // Month 00, month 13 and day 32 are refused in turn, while 31 February passes above.
  EXPECT_FALSE(CP::validateMYNRIC("900001-14-5678"));
  EXPECT_FALSE(CP::validateMYNRIC("901301-14-5678"));
  EXPECT_FALSE(CP::validateMYNRIC("900132-14-5678"));
  // Egypt: century digit, month, day and governorate.
  EXPECT_TRUE(CP::validateEgyptianNID("29001011234567"));
  EXPECT_TRUE(CP::validateEgyptianNID("29001018834567"));  // 88: born abroad
  EXPECT_FALSE(CP::validateEgyptianNID("19001011234567"));
  EXPECT_FALSE(CP::validateEgyptianNID("49001011234567"));
  for (const char* g : {"20", "30", "99"})
    EXPECT_FALSE(CP::validateEgyptianNID(std::string("2900101") + g + "34567")) << g;
  // China
  EXPECT_TRUE(CP::validateCNResidentID18("11010519491231002X"));
  EXPECT_TRUE(CP::validateCNResidentID18("11010519491231002x"));
  // The weighted sum of the first 17 digits is 167, which leaves 2 on division by 11 and calls for
  // X, so 0 fails.
  EXPECT_FALSE(CP::validateCNResidentID18("110105194912310020"));
  EXPECT_TRUE(CP::validateCNResidentID15("110105 491231 002"));
  EXPECT_FALSE(CP::validateCNResidentID15("110105491331002"));
}

TEST(VehicleIDCheck, Validators) {
  EXPECT_TRUE(VehicleIDCheck::vinNorthAmerica("1M8GDM9AXKP042788"));  // remainder 10: X
  EXPECT_TRUE(VehicleIDCheck::vinNorthAmerica("1m8gdm9axkp042788"));
  EXPECT_FALSE(VehicleIDCheck::vinNorthAmerica("1M8GDM9A1KP042788"));
  // All ones give a weighted sum of 89, which leaves 1 and so agrees with the ninth character. The
  // number has to be refused for its repetition.
  EXPECT_FALSE(VehicleIDCheck::vinNorthAmerica("11111111111111111"));  // arithmetic holds, one character
  EXPECT_FALSE(VehicleIDCheck::vinNorthAmerica("1M8GDM9AXKP04278I"));
  EXPECT_TRUE(VehicleIDCheck::vinShape("WVWZZZ1JZXW000001"));
  EXPECT_FALSE(VehicleIDCheck::vinShape("WVWZZZABCDEFGH123"));
  EXPECT_FALSE(VehicleIDCheck::vinShape("12345678901234567"));
  EXPECT_TRUE(VehicleIDCheck::imei("49 015420 323751 8"));
  EXPECT_TRUE(VehicleIDCheck::imei("49-015420-323751-8"));
  EXPECT_FALSE(VehicleIDCheck::imei("4901542032375180"));
  // The Luhn sum of the first 14 digits is 52, so the last digit must be 8 to reach 60. The number
  // above fails on length, with 16 digits.
  EXPECT_FALSE(VehicleIDCheck::imei("490154203237519"));
}

TEST(PackRegistry, FullOrderAndActivePacks) {
  const auto& packs = PackRegistry::allPacks();
  // Asserted first, since the checks below index into the list.
  ASSERT_EQ(packs.size(), 5u + 30u + 4u);
  const char* firstKinds[] = {"TWDetectorPack", "HKDetectorPack", "MYDetectorPack", "EGDetectorPack", "CNDetectorPack"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(packs[i].kind, firstKinds[i]);
  EXPECT_EQ(packs[5].regionCodes, std::vector<std::string>{"IL"});
  EXPECT_EQ(packs.back().patterns.back().id, "device.imei");

  const auto belgian = PackRegistry::activePacks({"BE"});
  // Two Belgian packs come first and a vehicle pack last, in registry order.
  ASSERT_EQ(belgian.size(), 3u);
  EXPECT_EQ(belgian[0]->patterns.front().id, "be.rijksregisternummer");
  EXPECT_EQ(belgian[1]->patterns.front().id, "be.plate");
  EXPECT_EQ(belgian[2]->patterns.front().id, "vehicle.vin_na");

  // Dutch templates have their letter class put in for every L.
  for (const auto& pack : packs) {
    for (const auto& spec : pack.patterns) {
      if (spec.id == "nl.plate") {
        EXPECT_EQ(spec.rawPattern.find("L{"), std::string::npos);
      }
    }
  }
}
