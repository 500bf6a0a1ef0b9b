/*
 * Runs the regional detector over small made-up readings and checks which identity numbers it
 * reports, with what confidence and tier. The helpers build a configuration, run the detector for
 * a user locale that favours no pack, and look a finding up by the end of its detector name. The
 * tests then vary one kind of evidence at a time: a label near the number, the language of the
 * page, the user's region, and the position of neighbouring blocks.
 */
#include <gtest/gtest.h>

#include "PageReadingSupport.h"
#include "calverin/detect/DetectorPacks/DetectorPack.h"
#include "calverin/detect/Detectors/RegionalPIIDetector.h"

using namespace calverin::detect;
using calverin::detect::testing::block;
using calverin::detect::testing::lines;
using calverin::detect::testing::reading;

namespace {

// A user in a region of no pack, speaking no pack's language.
const RegionalPIIDetector::UserLocale nowhere{std::string("AQ"), std::vector<std::string>{}};

// The last argument leaves the active regions unset, so the tests do not narrow the packs by
// region code.
EngineConfiguration config(std::vector<std::string> hints = {}, std::set<PIICategory> disabled = {}) {
  return EngineConfiguration({DetectionTier::deterministic, DetectionTier::fuzzy}, std::move(disabled), {},
                             std::nullopt, std::move(hints), 4096, 1500, std::nullopt);
}

// The default locale keeps the result independent of the machine that runs the test. The page is a
// blank 1 by 1 picture; what there is to find comes from the reading in ocr.
std::vector<DetectionResult> run(const OCRResult& ocr, const EngineConfiguration& c,
                                 RegionalPIIDetector::UserLocale locale = nowhere) {
  return RegionalPIIDetector(locale).detect(PageImage::blank(1, 1), &ocr, c);
}

// Returns the first match, or null. The pointer leads into the given vector, so callers keep the
// results in a named variable for as long as they use it; passing run(...) directly would leave it
// dangling.
const DetectionResult* find(const std::vector<DetectionResult>& results, const std::string& detectorSuffix) {
  for (const auto& r : results)
    if (r.detectorID().ends_with(detectorSuffix)) return &r;
  return nullptr;
}

}  // namespace

TEST(RegionalPIIDetector, LabelledAndForeignFindings) {
  // Labelled: full confidence, no override because the category is deterministic.
  auto labelled = run(lines({"DNI: 12345678Z"}), config());
  const auto* dni = find(labelled, "es.dni");
  ASSERT_NE(dni, nullptr);
  EXPECT_EQ(dni->matchedText(), "12345678Z");
  EXPECT_EQ(dni->detectorID(), "RegionalPIIDetector.es.dni");
  EXPECT_FLOAT_EQ(dni->confidence(), 1.0f);
  EXPECT_FALSE(dni->tierOverride().has_value());

  // Unlabelled in an English document: foreign pack, but es.dni fires anywhere.
  auto bare = run(lines({"The reference is 12345678Z for this client."}), config());
  dni = find(bare, "es.dni");
  ASSERT_NE(dni, nullptr);
  // The same number as above, but without its label it drops from 1.0 to 0.7 and is marked fuzzy.
  EXPECT_FLOAT_EQ(dni->confidence(), 0.7f);
  EXPECT_EQ(dni->tierOverride(), DetectionTier::fuzzy);
}

TEST(RegionalPIIDetector, DutchPageRaisesLabelledConfidence) {
  // The label stands 17 characters before the number, within reach. 111222333 also meets the Dutch
  // eleven test: 9+8+7+12+10+8+9+6-3 = 66, a multiple of 11. A replacement number has to meet it
  // too.
  auto labelled = run(lines({"Het BSN van de klant is 111222333 en staat in het dossier."}), config({"nl"}));
  const auto* bsn = find(labelled, "nl.bsn");
  ASSERT_NE(bsn, nullptr);
  EXPECT_FLOAT_EQ(bsn->confidence(), 0.95f);
  EXPECT_EQ(bsn->tierOverride(), DetectionTier::deterministic);

  auto unlabelled = run(lines({"Het nummer van de klant is 111222333 en staat in het dossier."}), config({"nl"}));
  bsn = find(unlabelled, "nl.bsn");
  ASSERT_NE(bsn, nullptr);
  EXPECT_FLOAT_EQ(bsn->confidence(), 0.7f);
  EXPECT_FALSE(bsn->tierOverride().has_value());
}

TEST(RegionalPIIDetector, DocumentRegionsWinOverTheLocale) {
  // A number valid as a Dutch BSN and as an Australian TFN, on a Dutch page of a user in Australia.
  const std::string number = "123456782";
  const RegionalPIIDetector::UserLocale australian{std::string("AU"), std::vector<std::string>{"en-AU"}};
  // The hint and the Dutch sentence both speak for the Netherlands, while only the locale speaks
  // for Australia.
  auto results =
      run(lines({"Het nummer " + number + " staat in het dossier van de klant."}), config({"nl"}), australian);
  EXPECT_NE(find(results, "nl.bsn"), nullptr);
  EXPECT_EQ(find(results, "au.tfn"), nullptr);
  // Without document evidence nothing is dropped.
  auto noEvidence = run(lines({number}), config(), australian);
  EXPECT_NE(find(noEvidence, "au.tfn"), nullptr);
}

TEST(RegionalPIIDetector, NeighbourBlocksAndRadius) {
  // Label in the block directly above (gap of half a line height).
  auto above = reading(
      {block("Burgerservicenummer", Rect{0.1, 0.10, 0.5, 0.04}), block("111222333", Rect{0.1, 0.16, 0.3, 0.04})});
  const auto aboveResults = run(above, config({"nl"}));
  const auto* bsn = find(aboveResults, "nl.bsn");
  ASSERT_NE(bsn, nullptr);
  EXPECT_FLOAT_EQ(bsn->confidence(), 0.95f);

  // Label in the next block below a left-to-right number: not a label.
  auto below = reading(
      {block("111222333", Rect{0.1, 0.10, 0.3, 0.04}), block("Burgerservicenummer", Rect{0.1, 0.16, 0.5, 0.04})});
  const auto belowResults = run(below, config({"nl"}));
  bsn = find(belowResults, "nl.bsn");
  ASSERT_NE(bsn, nullptr);
  EXPECT_FLOAT_EQ(bsn->confidence(), 0.7f);

  // A label more than 24 characters before the number does not count.
  auto far = run(lines({"BSN en dan heel veel andere woorden 111222333"}), config({"nl"}));
  bsn = find(far, "nl.bsn");
  ASSERT_NE(bsn, nullptr);
  EXPECT_FLOAT_EQ(bsn->confidence(), 0.7f);
}

TEST(RegionalPIIDetector, SearchTextAndDocumentRegions) {
  // An Arabic-Indic zero looks like a dot: after the last digit it is read as a full stop, between
  // two digits as 0.
  EXPECT_EQ(RegionalPIIDetector::searchText("12\u0660"), "12.");
  EXPECT_EQ(RegionalPIIDetector::searchText("1\u06605"), "105");
  EXPECT_EQ(RegionalPIIDetector::searchText("plain text"), "plain text");

  auto chinese = lines({"这是一个简体中文的句子，用于测试语言识别功能是否正常工作。"});
  // The language, not the script variant, decides the regions: a sentence in simplified characters
  // also brings in Taiwan and Hong Kong.
  const auto regions = RegionalPIIDetector::documentRegions(chinese);
  for (const char* r : {"CN", "TW", "HK", "MO", "SG", "MY"}) EXPECT_TRUE(regions.count(r)) << r;

  // Pins the size of the label list, so adding or removing a label means changing this number.
  EXPECT_EQ(RegionalPIIDetector::anchorLabels().size(), 114u);
}

TEST(RegionalPIIDetector, EmptyInputsAndDisabledCategories) {
  // A null reading is accepted and gives no findings, just like a reading without blocks.
  EXPECT_TRUE(RegionalPIIDetector(nowhere).detect(PageImage::blank(1, 1), nullptr, config()).empty());
  auto none = reading({});
  EXPECT_TRUE(run(none, config()).empty());
  auto disabled = run(lines({"DNI: 12345678Z"}), config({}, {PIICategory::esDNI}));
  EXPECT_EQ(find(disabled, "es.dni"), nullptr);
}

TEST(RegionalPIIDetector, PreferenceDropsOnlyUnlabelledForeignDuplicates) {
  const Rect place{0.1, 0.1, 0.2, 0.05};
  // Category, place and text are the same for the three claims, so they compete for one spot and
  // differ just in name, regions and label.
  auto result = [&](const char* id) {
    return DetectionResult(DetectionResult::freshID(), PIICategory::nlBSN, place, 0.7f, std::string("123"), id,
                           std::nullopt);
  };
  std::vector<RegionalPIIDetector::Claim> claims = {
      {result("a"), {"NL"}, false}, {result("b"), {"AU"}, false}, {result("c"), {"AU"}, true}};
  // "b" goes because it is foreign to the document and has no label; "c" is just as foreign, but
  // its label keeps it. With no document regions nothing counts as foreign and the three stay.
  auto kept = RegionalPIIDetector::preferringDocumentRegions(claims, {"NL"});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].detectorID(), "a");
  EXPECT_EQ(kept[1].detectorID(), "c");
  EXPECT_EQ(RegionalPIIDetector::preferringDocumentRegions(claims, {}).size(), 3u);
}
