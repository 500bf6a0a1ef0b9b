/*
 * Checks that tiers convert to raw numbers and back, that numbers outside the range give no tier,
 * and that tiers sort from deterministic to informational.
 */
#include <calverin/detect/Models/DetectionTier.h>

#include <gtest/gtest.h>

using namespace calverin::detect;

TEST(DetectionTier, RawValuesAndOrder) {
  EXPECT_FALSE(detectionTierFromRaw(0).has_value());
  EXPECT_FALSE(detectionTierFromRaw(5).has_value());
  EXPECT_FALSE(detectionTierFromRaw(-1).has_value());
  EXPECT_EQ(detectionTierFromRaw(3), DetectionTier::optIn);
  // The round trip covers whatever tiers the list holds.
  for (DetectionTier t : allDetectionTiers) EXPECT_EQ(detectionTierFromRaw(rawValue(t)), t);
  EXPECT_LT(DetectionTier::deterministic, DetectionTier::fuzzy);
  EXPECT_LT(DetectionTier::fuzzy, DetectionTier::optIn);
  EXPECT_LT(DetectionTier::optIn, DetectionTier::informational);
}
