#include <gtest/gtest.h>
#include "calverin/platform/Version.h"

TEST(Version, IsSet) { EXPECT_FALSE(calverin::platform::versionString().empty()); }
