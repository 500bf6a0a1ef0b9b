/*
 * Checks that the version is set, and that build number and release date are well formed, and
 * filled in when the source tree is a checkout.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "calverin/platform/Version.h"

using namespace calverin::platform;

TEST(Version, IsSet) { EXPECT_FALSE(versionString().empty()); }

// The build's number and day come from the checkout it was built from.
TEST(Version, BuildNumberAndDayComeFromTheCheckout) {
  const std::string number(buildNumber());
  const std::string day(releaseDate());
  // Both patterns also match empty text, so a build outside a checkout passes.
  EXPECT_TRUE(std::regex_match(number, std::regex("[0-9]*"))) << number;
  EXPECT_TRUE(std::regex_match(day, std::regex("([0-9]{4}-[0-9]{2}-[0-9]{2})?"))) << day;
  if (std::filesystem::exists(std::filesystem::path(CALVERIN_SOURCE_DIR) / ".git")) {
    EXPECT_FALSE(number.empty());
    EXPECT_NE(number, "0");
    EXPECT_FALSE(day.empty());
    EXPECT_FALSE(buildDescription().empty());
  }
}
