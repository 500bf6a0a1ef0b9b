/*
 * Checks which stretches of text count as legal citations, first on LegalReferences directly and
 * then through LegalReferenceDetector, which turns matches in OCR lines into boxed findings. The
 * first tests compare exact matched substrings; the last shows that the detector also depends on
 * the enabled tiers.
 */
#include <gtest/gtest.h>

#include "PageReadingSupport.h"
#include "calverin/detect/Detectors/LegalReferenceDetector.h"
#include "calverin/detect/Detectors/LegalReferences.h"

using namespace calverin::detect;
using namespace calverin::detect::testing;

namespace {

// Ranges count UTF-16 units, as ICU strings do, so each piece is cut from the ICU string before
// going back to UTF-8. Cutting the UTF-8 input would go wrong after a section sign, which is one
// unit but two bytes.
std::vector<std::string> refs(const std::string& text) {
  const auto u = icu::UnicodeString::fromUTF8(text);
  std::vector<std::string> out;
  for (const auto& r : LegalReferences::ranges(u)) {
    std::string s;
    icu::UnicodeString(u, r.location, r.length).toUTF8String(s);
    out.push_back(s);
  }
  return out;
}

using V = std::vector<std::string>;

// Adding or removing a pattern means changing both numbers; a pattern that gave no expression
// would leave the second short.
TEST(LegalReferences, EveryExpressionCompiles) {
  EXPECT_EQ(LegalReferences::patternCount(), 33u);
  EXPECT_EQ(LegalReferences::expressions().size(), 33u);
}

TEST(LegalReferences, Table) {
  EXPECT_EQ(refs("see ECLI:NL:HR:2020:1234 here"), V{"ECLI:NL:HR:2020:1234"});
  EXPECT_EQ(refs("see ecli:nl:hr:2020:1234 here"), V{"ecli:nl:hr:2020:1234"});
  EXPECT_EQ(refs("[2020] UKSC 12"), V{"[2020] UKSC 12"});
  EXPECT_EQ(refs("in 123 F.3d 456 the court"), V{"123 F.3d 456"});
  EXPECT_EQ(refs("12 U.S.C. \u00a7 3401"), V{"12 U.S.C. \u00a7 3401"});
  EXPECT_EQ(refs("zaaknummer: C/09/123456"), V{"C/09/123456"});
  EXPECT_EQ(refs("Case No. 1:20-cv-01234-ABC"), V{"No. 1:20-cv-01234-ABC"});
  EXPECT_EQ(refs("art. 6:162 BW"), V{"art. 6:162 BW"});
  EXPECT_EQ(refs("nothing to cite, phone 0612345678"), V{});
  EXPECT_EQ(refs(""), V{});
  // Separate references stay apart; overlapping ones merge.
  EXPECT_EQ(refs("C-123/20 and T-45/19"), (V{"C-123/20", "T-45/19"}));
  EXPECT_EQ(refs("\u00a7 12 \u00a7 13"), (V{"\u00a7 12", "\u00a7 13"}));  // a space apart: two ranges
}

TEST(LegalReferences, DetectorNeedsInformationalTier) {
  auto ocr = lines({"Judgment ECLI:NL:HR:2020:1234 applies"});
  LegalReferenceDetector d;
  EngineConfiguration c = EngineConfiguration::defaultConfiguration();
  // The default configuration leaves the informational tier off, so the same line gives nothing
  // until it is inserted.
  EXPECT_TRUE(d.detect(PageImage::blank(1, 1), &ocr, c).empty());
  c.enabledTiers.insert(DetectionTier::informational);
  auto found = d.detect(PageImage::blank(1, 1), &ocr, c);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].category(), PIICategory::legalReference);
  EXPECT_EQ(found[0].detectorID(), "LegalReferenceDetector.legal_reference");
  EXPECT_EQ(*found[0].matchedText(), "ECLI:NL:HR:2020:1234");
  EXPECT_EQ(found[0].tier(), DetectionTier::informational);
  // The box covers only the citation, 20 of the line's 37 characters, not the whole block.
  EXPECT_LT(found[0].bounds().width, ocr.textBlocks[0].bounds().width);
  EXPECT_TRUE(d.detect(PageImage::blank(1, 1), nullptr, c).empty());
}

}  // namespace
