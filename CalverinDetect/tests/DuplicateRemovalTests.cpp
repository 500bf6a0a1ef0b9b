#include <gtest/gtest.h>

#include "calverin/detect/Engine/Deduplication.h"

using namespace calverin::detect;

namespace {

DetectionResult make(PIICategory c, Rect box, std::optional<std::string> text,
                     std::string detector = "StructuredPIIDetector.x", float confidence = 1.0f,
                     std::optional<DetectionTier> tier = std::nullopt) {
  return DetectionResult(DetectionResult::freshID(), c, box, confidence, std::move(text), std::move(detector), tier);
}

TEST(DuplicateRemoval, EmptyAndUnreadOnly) {
  EXPECT_TRUE(Deduplication::deduplicate({}).empty());
  auto a = make(PIICategory::unreadText, {0, 0, 0.5, 0.1}, std::nullopt);
  auto b = make(PIICategory::unreadText, {0, 0, 0.5, 0.1}, std::nullopt);
  auto out = Deduplication::deduplicate({a, b});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].id(), a.id());
  EXPECT_EQ(out[1].id(), b.id());
}

TEST(DuplicateRemoval, SameDetectionKeepsSmallerBox) {
  auto first =
      make(PIICategory::emailAddress, {0.1, 0.1, 0.4, 0.05}, "a@b.org", "StructuredPIIDetector.email_address", 1.0f);
  auto second = make(PIICategory::emailAddress, {0.12, 0.1, 0.3, 0.05}, "a@b.org", "Other.email", 0.9f);
  auto out = Deduplication::deduplicate({first, second});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].bounds(), second.bounds());
  EXPECT_EQ(out[0].detectorID(), first.detectorID());
  EXPECT_FLOAT_EQ(out[0].confidence(), 1.0f);
}

TEST(DuplicateRemoval, FuzzyLongerTextWins) {
  auto shortName = make(PIICategory::personalName, {0.1, 0.1, 0.05, 0.05}, "Jan", "EntityDetector.n", 0.9f);
  auto longName = make(PIICategory::personalName, {0.1, 0.1, 0.2, 0.05}, "Jan Jansen X", "TextModel.n", 0.7f);
  auto out = Deduplication::deduplicate({shortName, longName});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(*out[0].matchedText(), "Jan Jansen X");
  EXPECT_EQ(out[0].bounds(), longName.bounds());
}

TEST(DuplicateRemoval, StrongerEvidenceRules) {
  const Rect card{0.1, 0.1, 0.5, 0.05};
  auto cardResult = make(PIICategory::creditCard, card, "4111", "StructuredPIIDetector.credit_card");
  // 60 % inside the card's box, IoU 0.5 or so: dropped.
  auto phone = make(PIICategory::phoneNumber, {0.3, 0.1, 0.5, 0.05}, "12345", "DataDetectorBridge.phone_number");
  auto out = Deduplication::deduplicate({cardResult, phone});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].category(), PIICategory::creditCard);
  // Nearly the same box, different categories: the identifier takes the place of the phone and keeps its tier.
  auto keptPhone =
      make(PIICategory::phoneNumber, {0.1, 0.1, 0.5, 0.05}, "123456782", "StructuredPIIDetector.phone_number");
  auto bsn = make(PIICategory::nlBSN, {0.1, 0.1, 0.49, 0.05}, "123456782", "RegionalPIIDetector.nl_bsn", 0.8f);
  auto merged = Deduplication::deduplicate({keptPhone, bsn});
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].category(), PIICategory::nlBSN);
  EXPECT_EQ(merged[0].tier(), DetectionTier::deterministic);
  EXPECT_EQ(merged[0].detectorID(), "RegionalPIIDetector.nl_bsn");
  // Touching boxes are never duplicates.
  auto left = make(PIICategory::phoneNumber, {0.1, 0.1, 0.2, 0.05}, "1", "A.x");
  auto right = make(PIICategory::phoneNumber, {0.3, 0.1, 0.2, 0.05}, "1", "A.x");
  EXPECT_EQ(Deduplication::deduplicate({left, right}).size(), 2u);
}

TEST(DuplicateRemoval, ByValue) {
  auto a = make(PIICategory::emailAddress, {0, 0, 1, 0.5}, "Jan@Example.org", "A.x", 0.9f);
  auto b = make(PIICategory::emailAddress, {0, 0.5, 1, 0.5}, "jan@example.org", "A.y", 1.0f);
  auto c = make(PIICategory::idNumber, {0, 0.5, 1, 0.5}, "jan@example.org", "A.z", 1.0f);
  auto out = Deduplication::deduplicateByValue({a, b, c});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].detectorID(), "A.y");  // ranks higher
  auto d = make(PIICategory::emailAddress, {0, 0, 1, 0.5}, "x@y.org", "first", 1.0f);
  auto e = make(PIICategory::emailAddress, {0, 0.5, 1, 0.5}, "x@y.org", "second", 1.0f);
  auto tie = Deduplication::deduplicateByValue({d, e});
  ASSERT_EQ(tie.size(), 1u);
  EXPECT_EQ(tie[0].detectorID(), "first");
  EXPECT_EQ(Deduplication::evidence(make(PIICategory::phoneNumber, {}, "1", "DocumentLayoutDetector.x")), 2);
  EXPECT_EQ(Deduplication::evidence(make(PIICategory::phoneNumber, {}, "1", "EntityDetector.x")), 0);
  EXPECT_EQ(Deduplication::evidence(make(PIICategory::nlBSN, {}, "1", "EntityDetector.x")), 2);
}

}  // namespace

namespace {

TEST(DuplicateRemoval, NegativeSizesAreStandardised) {
  // The same box written from its far corner: still one detection.
  auto forward = make(PIICategory::emailAddress, {0.1, 0.1, 0.4, 0.05}, "a@b.org");
  auto backward = make(PIICategory::emailAddress, {0.5, 0.15, -0.4, -0.05}, "a@b.org");
  EXPECT_EQ(Deduplication::deduplicate({forward, backward}).size(), 1u);
  auto card = make(PIICategory::creditCard, {0.6, 0.15, -0.5, -0.05}, "4111", "StructuredPIIDetector.credit_card");
  auto inside = make(PIICategory::phoneNumber, {0.3, 0.1, 0.2, 0.05}, "4111", "DataDetectorBridge.phone_number");
  EXPECT_EQ(Deduplication::deduplicate({card, inside}).size(), 1u);
}

}  // namespace
