/*
 * Feeds short pages to the detector that finds dates, phone numbers and postal addresses in
 * running text, and compares the matched texts with written-out lists or with libphonenumber's own
 * answers. The first tests go through detect(), where the enabled tiers and disabled categories
 * decide what is looked for. The last ones call textDataDetector() directly to compare its phone
 * matching with the library's. Dates usually appear twice in the expected lists because two passes
 * report them and duplicates are removed elsewhere.
 */
#include <gtest/gtest.h>

#include "PageReadingSupport.h"
#include "calverin/detect/Detectors/DataDetectorBridge.h"

#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <random>
#include <phonenumbers/phonenumberutil.h>

using namespace calverin::detect;
using calverin::detect::testing::block;
using calverin::detect::testing::lines;
using calverin::detect::testing::reading;

namespace {

// Tiers and disabled categories vary from test to test, while NL and GB stay fixed. National forms
// such as 0612345678 need a region to be read, as the test without a region shows.
EngineConfiguration tiers(std::set<DetectionTier> enabled, std::set<PIICategory> disabled = {}) {
  return EngineConfiguration(std::move(enabled), std::move(disabled), {}, std::nullopt, {}, 4096, 1500,
                             std::set<std::string>{"NL", "GB"});
}

const std::set<DetectionTier> both{DetectionTier::deterministic, DetectionTier::fuzzy};

// Keeps the order in which the detector reported its results, so comparisons with these lists also
// check order. A result without matched text shows up as an empty string instead of vanishing.
std::vector<std::string> texts(const std::vector<DetectionResult>& results, PIICategory category) {
  std::vector<std::string> out;
  for (const auto& r : results)
    if (r.category() == category) out.push_back(r.matchedText().value_or(""));
  return out;
}

std::vector<DetectionResult> run(const OCRResult& ocr, const EngineConfiguration& c) {
  // The image is a single blank pixel, so whatever is found comes from the reading.
  return DataDetectorBridge().detect(PageImage::blank(1, 1), &ocr, c);
}

}  // namespace

TEST(DataDetectorBridge, TiersDecideWhatIsLookedFor) {
  auto ocr = lines({"Born 12 May 1980, call +31 20 123 4567.", "Lives at Keizersgracht 123 in town."});
  // Dates belong to the fuzzy tier, phone numbers and addresses to the deterministic one. With
  // neither enabled the page gives nothing, although it holds all three.
  EXPECT_TRUE(run(ocr, tiers({DetectionTier::optIn, DetectionTier::informational})).empty());

  // Both passes find the date; duplicates between passes are left to duplicate removal.
  auto fuzzyOnly = run(ocr, tiers({DetectionTier::fuzzy}));
  EXPECT_EQ(texts(fuzzyOnly, PIICategory::dateTimestamp), (std::vector<std::string>{"12 May 1980", "12 May 1980"}));
  EXPECT_TRUE(texts(fuzzyOnly, PIICategory::phoneNumber).empty());

  auto deterministicOnly = run(ocr, tiers({DetectionTier::deterministic}));
  EXPECT_TRUE(texts(deterministicOnly, PIICategory::dateTimestamp).empty());
  EXPECT_EQ(texts(deterministicOnly, PIICategory::phoneNumber), std::vector<std::string>{"+31 20 123 4567"});
  // The address ends at the house number; "in town" is not taken along.
  EXPECT_EQ(texts(deterministicOnly, PIICategory::postalAddress), std::vector<std::string>{"Keizersgracht 123"});

  // A disabled category is left out even though its tier is enabled, and the other categories of
  // that tier are still found.
  auto noPhones = run(ocr, tiers(both, {PIICategory::phoneNumber}));
  EXPECT_TRUE(texts(noPhones, PIICategory::phoneNumber).empty());
  EXPECT_FALSE(texts(noPhones, PIICategory::dateTimestamp).empty());
  EXPECT_FALSE(texts(noPhones, PIICategory::postalAddress).empty());
  for (const auto& r : deterministicOnly) {
    if (r.category() == PIICategory::phoneNumber) {
      EXPECT_EQ(r.detectorID(), "DataDetectorBridge.phone_number");
      EXPECT_FLOAT_EQ(r.confidence(), 0.95f);
    }
  }
}

TEST(DataDetectorBridge, SpacedDatesAreClosedAndPlacedOverTheWholeStretch) {
  const auto closed = DataDetectorBridge::closingDateGaps(icu::UnicodeString::fromUTF8("on 12 / 05 / 2024 ok"));
  std::string s;
  closed.text.toUTF8String(s);
  EXPECT_EQ(s, "on 12/05/2024 ok");
  EXPECT_EQ(closed.offsets[3], 3);
  // Each offset leads from a character of the closed text back to its place in the original. The
  // slash at 5 stood at 6 because one space before it was dropped; the 0 after it, at 6, stood at
  // 8.
  EXPECT_EQ(closed.offsets[5], 6);  // "/" came from offset 6

  auto ocr = lines({"Signed on 12 / 05 / 2024 here"});
  auto results = run(ocr, tiers({DetectionTier::fuzzy}));
  const auto dates = texts(results, PIICategory::dateTimestamp);
  // The matched text is the closed form, and there is one result instead of the usual two, because
  // only one pass finds the spaced date.
  ASSERT_EQ(dates, std::vector<std::string>{"12/05/2024"});
  const Rect box = results[0].bounds();
  // Even character boxes: the stretch "12 / 05 / 2024" is 14 of the line's 29 characters.
  const double perCharacter = ocr.textBlocks[0].bounds().width / 29;
  // The closed date has 10 characters, but the box must span all 14 of the original. A box
  // measured from the closed text would leave the end of the date uncovered.
  EXPECT_NEAR(box.width, 14 * perCharacter, 1e-9);
}

// In "2.31 März 2023" the 31 belongs to the version, so no day is read from it and no shorter date
// is reported in its place. A comma after the version, as in "9.1, 30 September 2022", separates
// the two and the date is found.
TEST(DataDetectorBridge, TheLastDigitsOfAVersionAreNoDay) {
  struct Case {
    std::string line;
    std::vector<std::string> dates;  // each pass's
  };
  const Case cases[] = {
      {"coreutils 9.1 September 2022", {}},
      {"util-linux 2.31 März 2023", {}},
      {"Version 3.12 Mai 2024", {}},
      {"coreutils 9.1, 30 September 2022", {"30 September 2022", "30 September 2022"}},
      {"am 12. März 2024.", {"12. März 2024", "12. März 2024"}},
      {"(1 September 2022)", {"1 September 2022", "1 September 2022"}},
      {"Stand 2.4.20", {"2.4.20", "2.4.20"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(texts(run(lines({c.line}), tiers({DetectionTier::fuzzy})), PIICategory::dateTimestamp), c.dates)
        << c.line;
}

// The surroundings decide, since "2.6.13" and "3.4.85" have the same form. A program's name or a
// word for version nearby marks a version, even when the name ends the line before, as with Dpkg.
// A wide gap alone does not rule a date out: "14        February        1985" stays one after
// "Born", while the 14 after clang-reorder-fields is a version.
TEST(DataDetectorBridge, VersionsOfSoftwareAreNoDates) {
  struct Case {
    std::vector<std::string> page;
    std::vector<std::string> dates;  // each pass's
  };
  const Case cases[] = {
      {{"1.21.22                2023-05-11            dpkg-divert(1)"}, {"2023-05-11", "2023-05-11"}},
      {{"funktioniert nur mit Linux 2.6.13 oder neuer"}, {}},
      {{"LD_DYNAMIC_WEAK (depuis la glibc 2.1.91)"}, {}},
      {{"Integrado en el n\u00facleo de Linux desde la versi\u00f3n 2.4.24."}, {}},
      {{"newer kernel (>= 2.6.26)", "seit Linux-Version 2.1.20 Bestandteil"}, {}},
      {{"(seit Dpkg", "1.17.21). Falls"}, {}},
      {{"E la v1.1.81 e' ufficialmente BugFree"}, {}},
      {{"GRUB 2.06-8                      Februar 2023                   GRUB-FSTEST(1)"}, {}},
      {{"clang-reorder-fields 14          February 2023         CLANG-REORDER-FIELDS(1)"}, {}},
      // Dates written with full stops and two-digit years, and dates beside versions, stay dates.
      {{"geboren am 3.4.85 in Bonn"}, {"3.4.85", "3.4.85"}},
      {{"Kernel-Update vom 20.6.01, Linux 2.6.11"}, {"20.6.01", "20.6.01"}},
      {{"Stand: 10.7.96"}, {"10.7.96", "10.7.96"}},
      {{"Vertrag 12.05.24 unterschrieben"}, {"12.05.24", "12.05.24"}},
      {{"due 1/21/22"}, {"1/21/22", "1/21/22"}},
      {{"on 7-8 February 2023"}, {"8 February 2023", "8 February 2023"}},
      {{"signed 14  February  2023"}, {"14  February  2023", "14  February  2023"}},
      {{"signed on 14", "      February 2023"}, {"14\n      February 2023", "14\n      February 2023"}},
      {{"Born  14        February        1985"}, {"14        February        1985", "14        February        1985"}},
  };
  // A date running over two lines is expected with the line break and the indentation inside its
  // matched text.
  for (const auto& c : cases)
    EXPECT_EQ(texts(run(lines(c.page), tiers({DetectionTier::fuzzy})), PIICategory::dateTimestamp), c.dates)
        << c.page[0];
}

TEST(DataDetectorBridge, PhoneFiltersAndDoubtfulBlocks) {
  // Three dates, one phone number and a run of 15 digits stand in one line. Only the ten-digit
  // number may come out, so neither date-like digits nor overlong runs are taken for phone
  // numbers.
  auto ocr = lines({"Ref 2024-05 and 12/3/2024 and 12.05.2023 and 0612345678 and 123456789012345"});
  auto results = run(ocr, tiers({DetectionTier::deterministic}));
  const auto phones = texts(results, PIICategory::phoneNumber);
  EXPECT_EQ(phones, std::vector<std::string>{"0612345678"});

  auto plus = lines({"Call +31612345678 now"});
  EXPECT_EQ(texts(run(plus, tiers({DetectionTier::deterministic})), PIICategory::phoneNumber).size(), 1u);

  // A number read only from a doubtful block over an unread line is dropped; at 0.5 it stays.
  auto doubtful = [](float confidence) {
    // The block spans x from 0.1 to 0.6 and the unread line from 0.2 to 0.4 at the same height, so
    // the line lies wholly inside the block. Only the confidence differs between the two calls,
    // which makes it the deciding value.
    TextBlock b("Tel 020 123 4567", "Tel 020 123 4567", {}, false, {}, Rect{0.1, 0.1, 0.5, 0.04}, confidence);
    std::vector<TextBlock> blocks{b};
    OCRResult ocr(blocks, b.text(), b.text(), {}, "", nullptr, {UnreadLine{{Rect{0.2, 0.1, 0.2, 0.04}}, {}}}, 0);
    return ocr;
  };
  auto low = doubtful(0.4f);
  EXPECT_TRUE(texts(run(low, tiers({DetectionTier::deterministic})), PIICategory::phoneNumber).empty());
  auto enough = doubtful(0.5f);
  EXPECT_EQ(texts(run(enough, tiers({DetectionTier::deterministic})), PIICategory::phoneNumber).size(), 1u);
}

TEST(DataDetectorBridge, ShortDatesAndEmptyInput) {
  // Without a reading there is nothing to search, and the result is empty.
  EXPECT_TRUE(DataDetectorBridge().detect(PageImage::blank(1, 1), nullptr, tiers(both)).empty());
  auto ocr = lines({"Due May 2 2024 and 2024-05-12"});
  const auto dates = texts(run(ocr, tiers({DetectionTier::fuzzy})), PIICategory::dateTimestamp);
  // The results come pass by pass, so the pair of dates repeats as a whole instead of each date
  // standing twice in a row.
  EXPECT_EQ(dates, (std::vector<std::string>{"May 2 2024", "2024-05-12", "May 2 2024", "2024-05-12"}));
  auto tooShort = lines({"on 5/5/5 only"});
  // "5/5/5" has the form of a date but is too short to be reported.
  EXPECT_TRUE(texts(run(tooShort, tiers({DetectionTier::fuzzy})), PIICategory::dateTimestamp).empty());
}

#include <phonenumbers/phonenumberutil.h>

// Every region a regional pack covers: its example fixed-line and mobile numbers, written
// internationally, are found as phone numbers.
TEST(DataDetectorBridge, LibphonenumberExampleNumbersOfCoveredRegions) {
  using namespace i18n::phonenumbers;
  // The library owns this single instance, so it is held by reference and not deleted.
  const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
  const char* regions[] = {"TW", "HK", "MO", "MY", "SG", "EG", "CN", "IL", "ES", "IT", "FR", "DE", "NL",
                           "PL", "SE", "DK", "NO", "BR", "TR", "RO", "CZ", "RU", "KR", "JP", "TH", "SA",
                           "ID", "VN", "IN", "BE", "LU", "IE", "CA", "US", "AU", "NZ", "GB"};
  int checked = 0;
  for (const char* region : regions) {
    for (auto type : {PhoneNumberUtil::FIXED_LINE, PhoneNumberUtil::MOBILE}) {
      PhoneNumber number;
      // The library returns false when it has no example of that type for a region. Such a pair is
      // skipped and not counted.
      if (!util.GetExampleNumberForType(region, type, &number)) continue;
      std::string formatted;
      util.Format(number, PhoneNumberUtil::INTERNATIONAL, &formatted);
      auto ocr = lines({"Contact: " + formatted + " (office)"});
      const auto phones = texts(run(ocr, tiers({DetectionTier::deterministic})), PIICategory::phoneNumber);
      // The match must be the number exactly as formatted, without "(office)". Regions other than
      // NL and GB are found too, because the international form carries its own country code.
      EXPECT_EQ(phones, std::vector<std::string>{formatted}) << region;
      ++checked;
    }
  }
  // 37 regions with two types give at most 74 numbers. The lower bound keeps the test from passing
  // when most examples are skipped.
  EXPECT_GT(checked, 60);
}

namespace {

// Without a region the text search skips phone matching when no plus sign is written: it relies on
// the library finding only numbers with a plus sign and their country code then.
TEST(DataDetectorBridge, WithoutARegionOnlyNumbersWithAPlusSignAreFound) {
  using namespace i18n::phonenumbers;
  const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
  struct Case {
    const char* text;
    bool found;
  };
  // The last text is split after the plus sign's bytes because a hex escape takes in every hex
  // digit that follows: written together, the 44 would become part of the escape.
  const Case cases[] = {
      {"Bel 020 794 6001 of 06 12345678", false},
      {"Call (212) 555-0123 or 0044 20 7946 0958", false},
      {"Tel. 030 901820, Fax 089 12345678", false},
      {"Bel +31 6 12345678", true},
      {"Call \xEF\xBC\x8B"
       "44 20 7946 0958",
       true},
  };
  for (const auto& c : cases) {
    // "ZZ" is the library's code for an unknown region, so a number has to bring its own country
    // code.
    PhoneNumberMatcher matcher(util, c.text, "ZZ", PhoneNumberMatcher::VALID, 10000);
    EXPECT_EQ(matcher.HasNext(), c.found) << c.text;
    // Of the three flags only the one for phone numbers is set, and the empty set of regions
    // corresponds to "ZZ". Checking the library and the wrapper on the same text shows at once
    // which of them has changed.
    const auto found = textDataDetector()->matches(icu::UnicodeString::fromUTF8(c.text), {false, true, false}, {});
    EXPECT_EQ(!found.empty(), c.found) << c.text;
  }
}

}  // namespace

namespace {

// A long line is read by the phone matcher in pieces; the numbers must be exactly those of one pass
// over the whole text, also where a number, its extension, a time suffix or a neighbouring letter
// sits on a piece's edge.
TEST(DataDetectorBridge, LongTextsGiveTheNumbersOfOneWholePass) {
  using namespace i18n::phonenumbers;
  // The parts mix whole numbers with fragments that can lengthen, join or spoil a neighbour, such
  // as "+", "anexo" or a single letter. Strung together at random they put many kinds of text on
  // the edges of the pieces.
  const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
  const std::vector<std::string> parts = {"020 794 6001",
                                          "06 12345678",
                                          "+31 6 12345678",
                                          "+44 20 7946 0958",
                                          "(212) 555-0123",
                                          "0044 20 7946 0958",
                                          "030 901820 ext. 12",
                                          "06-12345678:30",
                                          "b",
                                          "D",
                                          "@",
                                          "!",
                                          " ",
                                          " ",
                                          "-",
                                          "1 ",
                                          "x",
                                          "anexo",
                                          "12:45",
                                          "\n",
                                          "fax",
                                          "Tel",
                                          "bel",
                                          "3.",
                                          "+",
                                          "/",
                                          "0612345678b",
                                          "q06 12345678",
                                          "\xEF\xBC\x90\xEF\xBC\x96 12345678"};
  // The seed is fixed and mt19937 gives the same sequence everywhere, so a failing text can be
  // produced again. The generator runs on between rounds, which gives the second round a different
  // text.
  std::mt19937 random(20261214);
  for (int round = 0; round < 2; ++round) {
    std::string text;
    while (text.size() < 9000) text += parts[random() % parts.size()];
    const auto u16 = icu::UnicodeString::fromUTF8(text);
    for (const char* region : {"NL", "GB"}) {
      // One pass of the library's matcher over the whole text, in UTF-16 offsets.
      std::vector<std::pair<int32_t, int32_t>> expected;
      PhoneNumberMatcher matcher(util, text, region, PhoneNumberMatcher::VALID, 10000);
      PhoneNumberMatch match;
      while (matcher.HasNext() && matcher.Next(&match)) {
        // The library counts in UTF-8 bytes and the detector in UTF-16 units, so the text before
        // the match is converted and its length taken. The two differ once wide digits occur: the
        // last part above has 15 bytes but 11 units.
        const auto before = icu::UnicodeString::fromUTF8(text.substr(0, static_cast<size_t>(match.start())));
        const auto raw = icu::UnicodeString::fromUTF8(match.raw_string());
        expected.emplace_back(before.length(), raw.length());
      }
      std::vector<std::pair<int32_t, int32_t>> found;
      for (const auto& m : textDataDetector()->matches(u16, {false, true, false}, {region}))
        found.emplace_back(m.range.location, m.range.length);
      // Positions and lengths are compared in order, so a number that is lost, doubled, shortened
      // or shifted fails.
      EXPECT_EQ(found, expected) << region << " round " << round;
      // Guards against two empty lists agreeing with each other.
      EXPECT_GT(expected.size(), 10u) << region;
    }
  }
  // A number written after a long run of characters it may follow, at every place around the
  // first piece's end (pieces of about a kilobyte, once four); a number split there would be lost.
  std::vector<size_t> leads;
  // The first number starts at lead + 1, so these leads move its start from 1001 to 1040 in steps
  // of one, and the next loop from 4071 to 4110. An edge falling within those stretches therefore
  // meets the number at each of its characters.
  for (size_t lead = 1000; lead < 1040; ++lead) leads.push_back(lead);
  for (size_t lead = 4070; lead < 4110; ++lead) leads.push_back(lead);
  for (size_t lead : leads) {
    const std::string text = std::string(lead, '-') + " 020 794 6001, +31 20 794 6001 b";
    const auto found = textDataDetector()->matches(icu::UnicodeString::fromUTF8(text), {false, true, false}, {"NL"});
    // Both numbers must be found: the national one near the edge and the international one after
    // it, which is followed by a single letter.
    ASSERT_EQ(found.size(), 2u) << lead;
    EXPECT_EQ(found[0].range.location, static_cast<int32_t>(lead + 1)) << lead;
    // "020 794 6001" has 12 characters, so a number cut at the edge would show up as a shorter
    // match.
    EXPECT_EQ(found[0].range.length, 12) << lead;
  }
}

}  // namespace
