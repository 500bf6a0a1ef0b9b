// Tests provoke errors on purpose; their log lines would only bury real failures. Set
// CALVERIN_LOG_LEVEL to see them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "calverin/platform/Log.h"

namespace {

class QuietLogEnvironment final : public ::testing::Environment {
public:
  void SetUp() override {
    if (std::getenv("CALVERIN_LOG_LEVEL") == nullptr)
      calverin::platform::Log::setThreshold(calverin::platform::LogLevel::off);
  }
};

[[maybe_unused]] const auto* const kQuietLogs = ::testing::AddGlobalTestEnvironment(new QuietLogEnvironment);

}  // namespace
