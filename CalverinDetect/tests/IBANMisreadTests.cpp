#include <gtest/gtest.h>

#include "PageReadingSupport.h"
#include "calverin/detect/Detectors/StructuredPIIDetector.h"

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
