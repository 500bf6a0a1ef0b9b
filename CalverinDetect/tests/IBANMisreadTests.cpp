#include <gtest/gtest.h>

#include "PageReadingSupport.h"
#include "calverin/detect/Detectors/StructuredPIIDetector.h"
#include "calverin/detect/Engine/MurkveilEngine.h"

using namespace calverin::detect;
using namespace calverin::detect::testing;

namespace {

std::vector<DetectionResult> ibans(const std::vector<std::string>& texts) {
  const StructuredPIIDetector detector;
  auto c = EngineConfiguration::defaultConfiguration();
  c.enabledTiers = {DetectionTier::deterministic};
  const OCRResult ocr = lines(texts);
  std::vector<DetectionResult> out;
  for (auto& r : detector.detect(PageImage::blank(1, 1), &ocr, c))
    if (r.category() == PIICategory::iban) out.push_back(std::move(r));
  return out;
}

// The corrected readings in one line, as the characters stand.
std::vector<std::string> found(const std::string& line) {
  std::vector<std::string> out;
  for (const auto& r : ibans({line}))
    if (r.detectorID() == "StructuredPIIDetector.iban.misread") out.push_back(*r.matchedText());
  return out;
}

}  // namespace

TEST(IBANMisread, RecognitionMisreadsAreFound) {
  const struct {
    const char* line;
    const char* expected;
  } cases[] = {
      // Read from a 300-dpi scan: the zero of the check digits came back as the letter O.
      {"Payment to Anna Bakker, account NLO3 ABNA 6485 1976 00.", "NLO3 ABNA 6485 1976 00"},
      {"account NLo3 ABNA 6485 1976 00", "NLo3 ABNA 6485 1976 00"},
      {"NLO3ABNA6485197600", "NLO3ABNA6485197600"},
      {"account NLO6 ABNA 6676 9521 90.", "NLO6 ABNA 6676 9521 90"},
      // Digit positions of the account part.
      {"NL03 ABNA 6485 I976 00", "NL03 ABNA 6485 I976 00"},
      {"NL03 ABNA 64B5 1976 0O", "NL03 ABNA 64B5 1976 0O"},
      {"NLO3 ABNA G4B5 1976 00", "NLO3 ABNA G4B5 1976 00"},
      {"GB82 WEST 1234 5698 7654 3Z", "GB82 WEST 1234 5698 7654 3Z"},
      {"IBAN DE89 37O4 0044 0532 0130 00", "DE89 37O4 0044 0532 0130 00"},
      {"DE89 3704 0044 0532 0l30 00", "DE89 3704 0044 0532 0l30 00"},
      {"DE89 3704 0044 0532 0|30 00", "DE89 3704 0044 0532 0|30 00"},
      {"FR14 2OO4 1010 0505 0001 3M02 606", "FR14 2OO4 1010 0505 0001 3M02 606"},
      {"BE68 539O 0754 7034", "BE68 539O 0754 7034"},
  };
  for (const auto& c : cases) {
    const auto f = found(c.line);
    ASSERT_EQ(f.size(), 1u) << c.line;
    EXPECT_EQ(f[0], c.expected);
  }
}

TEST(IBANMisread, NearMissesAndWordsAreNot) {
  const char* lines[] = {
      // Correct readings are the ordinary pattern's (nothing to correct).
      "NL03 ABNA 6485 1976 00",
      // The corrected number fails its check digits.
      "NLO3 ABNA 6485 1976 01",
      "NLO4 ABNA 6485 1976 00",
      // A digit where the layout wants a letter is not turned into one.
      "NLO3 A8NA 6485 1976 00",
      // Too short, too long, run on into a word.
      "NLO3 ABNA 6485 1976 0",
      "NLO3 ABNA 6485 1976 001",
      "NLO3ABNA6485197600x",
      "xNLO3ABNA6485197600",
      // Four lookalikes in one number are too many to trust.
      "NLO3 ABNA G4B5 I976 00",
      // A country without a known layout.
      "XXO3 ABNA 6485 1976 00",
      "QQO3 ABNA 6485 1976 00",
      // Ordinary words and codes.
      "DESIGNATIONS OF THE BOARD",
      "NLOS BOSS DOGS BIGS ZOOS",
      "DEBO SSGO ODBI SOOS ZOIB IS",
      "ISBN 0-306-40615-2 and ISSN 0317-8471",
      "BE SOLD IS GOOD FOR ZOOS",
      "Payment reference GBO2 1234 order 5678",
  };
  for (const char* l : lines) EXPECT_TRUE(found(l).empty()) << l << " gave " << (found(l).empty() ? "" : found(l)[0]);
}

TEST(IBANMisread, DetectorBoxesTheCharactersAsRead) {
  const std::string line = "account NLO3 ABNA 6485 1976 00.";
  const auto r = ibans({line, "account NL03 ABNA 6485 1976 00."});
  ASSERT_EQ(r.size(), 2u);
  // The ordinary reading comes first, then the corrected one.
  EXPECT_EQ(r[0].detectorID(), "StructuredPIIDetector.iban");
  EXPECT_EQ(r[1].detectorID(), "StructuredPIIDetector.iban.misread");
  EXPECT_EQ(*r[1].matchedText(), "NLO3 ABNA 6485 1976 00");
  EXPECT_FLOAT_EQ(r[1].confidence(), 0.95f);
  // Even character boxes over the first line (x 0.05, width 0.9): "NLO3" starts at character 8.
  const double w = 0.9 / static_cast<double>(line.size());
  EXPECT_NEAR(r[1].bounds().minX(), 0.05 + 8 * w, 1e-9);
  EXPECT_NEAR(r[1].bounds().width, 22 * w, 1e-9);
  EXPECT_NEAR(r[1].bounds().midY(), 0.05 + 0.015, 1e-6);
}

TEST(IBANMisread, CardsAndValidAccountsUnchanged) {
  const auto r = ibans({"IBAN: GB82 WEST 1234 5698 7654 32 (sterling)", "card 4111 1111 1111 1111"});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].detectorID(), "StructuredPIIDetector.iban");
}

namespace {

// The account numbers found in lines whose check digits fail, as the characters stand.
std::vector<std::string> unchecked(const std::vector<std::string>& texts, bool recognised = true) {
  OCRResult ocr = lines(texts);
  ocr.recognised = recognised;
  std::vector<std::string> out;
  for (const auto& r : StructuredPIIDetector().detectIBANs(ocr))
    if (r.detectorID() == "StructuredPIIDetector.iban.unchecked") out.push_back(*r.matchedText());
  return out;
}

}  // namespace

TEST(IBANMisread, RecognisedAccountsWhoseCheckDigitsFailAreFound) {
  const struct {
    std::vector<std::string> lines;
    const char* expected;
  } cases[] = {
      // Read from generated scans: BE59 2345 8889 2631 and FR24 3338 3000 4460 9013 8411 283.
      {{"IBAN: BESS 2345 8889 2631"}, "BESS 2345 8889 2631"},
      {{"IBAN: FR24 3338 3000 4460 9013 S411 282"}, "FR24 3338 3000 4460 9013 S411 282"},
      // No label: the country's length and layout, printed in groups of four.
      {{"Please pay into BE55 2345 8889 2631 before Friday."}, "BE55 2345 8889 2631"},
      {{"FR2433383000446090138411282"}, "FR2433383000446090138411282"},
      {{"Transfer to GB82 WEST 1234 5698 7654 33 (sterling)"}, "GB82 WEST 1234 5698 7654 33"},
      // A label makes plain a number read a character short or long, or with odd groups.
      {{"IBAN: FR24 3338 3000 4460 9013 5411 28"}, "FR24 3338 3000 4460 9013 5411 28"},
      {{"Rekeningnummer NL12 ABNA 0417 1643 001"}, "NL12 ABNA 0417 1643 001"},
      {{"IBAN be55 23 4588 8926 31"}, "be55 23 4588 8926 31"},
      // The label above the line, or before it on the line in a block of its own.
      {{"IBAN", "BESS 2345 8889 2631"}, "BESS 2345 8889 2631"},
      // The groups end where the account's length does; the next word stays out.
      {{"IBAN: BESS 2345 8889 2631 BIC GEBABEBB"}, "BESS 2345 8889 2631"},
  };
  for (const auto& c : cases) {
    const auto f = unchecked(c.lines);
    ASSERT_EQ(f.size(), 1u) << c.lines.back();
    EXPECT_EQ(f[0], c.expected);
  }
  // A label in a block of its own just left of the number, on the same line.
  std::vector<TextBlock> blocks{block("IBAN:", Rect{0.05, 0.2, 0.06, 0.03}),
                                block("BESS 2345 8889 2631", Rect{0.13, 0.2, 0.3, 0.03})};
  const OCRResult side = reading(std::move(blocks));
  std::vector<DetectionResult> found;
  for (auto& r : StructuredPIIDetector().detectIBANs(side))
    if (r.detectorID() == "StructuredPIIDetector.iban.unchecked") found.push_back(std::move(r));
  ASSERT_EQ(found.size(), 1u);
  // Less sure than an account whose check digits hold, surer with a label than without.
  const auto bare = StructuredPIIDetector().detectIBANs(lines({"Please pay into BE55 2345 8889 2631"}));
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_EQ(found[0].category(), PIICategory::iban);
  EXPECT_LT(found[0].confidence(), 0.95f);
  EXPECT_LT(bare[0].confidence(), found[0].confidence());
  EXPECT_NEAR(found[0].bounds().midY(), 0.215, 1e-6);
  EXPECT_GE(found[0].bounds().minX(), 0.13 - 1e-9);
}

TEST(IBANMisread, OrdinaryNumbersAndDocumentTextAreNotTakenForAccounts) {
  const char* recognisedLines[] = {
      // References, orders and codes that carry a country-like prefix.
      "Invoice INV-2024-000123 of 12 March",
      "Order no. SO 2024 0012 3456",
      "Ref. DE-4471-2290-11",
      "Case AB12 3456 7890 12",
      "Policy number GB12 3456 7890 1234 5678 90",
      "Customer NL12 3456 7890 1234 56",
      "Tracking 1Z999AA10123456784",
      "VAT BE0123456789 and NL123456789B01, DE123456789",
      "Certified to ISO 9001:2015 and EN 1090-2",
      "Batch LOT2024 0815 4711",
      "Phone +32 2 345 67 89, BE 1000 Brussel",
      "Serial SN12 3456 7890 1234",
      // Without a label: lower case, groups other than four, a character short.
      "de89 3704 0044 0532 0130 01",
      "BE55 23 4588 8926 31",
      "BE55 2345 8889 263",
      // Accounts whose check digits hold, as read or corrected, are the other readings' business.
      "BE59 2345 8889 2631",
      "NLO3 ABNA 6485 1976 00",
      // Words.
      "BESSEMER STEEL WORKS 1923",
      "DESIGNATIONS OF THE BOARD",
  };
  for (const char* l : recognisedLines)
    EXPECT_TRUE(unchecked({l}).empty()) << l << " gave " << (unchecked({l}).empty() ? "" : unchecked({l})[0]);
  // A document's own text keeps the check digits' verdict unless a label says what it is.
  EXPECT_TRUE(unchecked({"Please pay into BE55 2345 8889 2631 before Friday."}, false).empty());
  EXPECT_TRUE(unchecked({"FR2433383000446090138411282"}, false).empty());
  EXPECT_EQ(unchecked({"IBAN: BE55 2345 8889 2631"}, false), std::vector<std::string>{"BE55 2345 8889 2631"});
  EXPECT_EQ(unchecked({"IBAN", "BE55 2345 8889 2631"}, false), std::vector<std::string>{"BE55 2345 8889 2631"});
  // A label on another line that does not stand above it, or a word only ending like one.
  EXPECT_TRUE(unchecked({"IBAN", "", "", "BE55 2345 8889 2631"}, false).empty());
  EXPECT_TRUE(unchecked({"Racconto BE55 2345 8889 2631"}, false).empty());
}

// Text lines handed to the engine are a document's own unless the caller says recognition read them.
TEST(IBANMisread, TheEngineTakesMisreadAccountsInRecognisedLinesOnly) {
  const MurkveilEngine engine(EngineConfiguration::tier1Only());
  auto ibansIn = [&](bool recognised) {
    AnalysisOptions options = AnalysisOptions::defaultOptions();
    options.recognisedText = recognised;
    std::vector<std::string> out;
    for (const auto& r : engine.analyzeText({"Payment confirmation", "Pay into BE55 2345 8889 2631 today"}, options))
      if (r.category() == PIICategory::iban) out.push_back(*r.matchedText());
    return out;
  };
  EXPECT_EQ(ibansIn(true), std::vector<std::string>{"BE55 2345 8889 2631"});
  EXPECT_TRUE(ibansIn(false).empty());
}
