// Linked into every test program: after the last test, wait for work a test left on the shared
// pool (a cancelled run still ends its current step) before static objects are destroyed.
#include <gtest/gtest.h>

#include <chrono>

#include "calverin/platform/ExecutorDrain.h"

namespace {

class DrainPoolAtEnd : public ::testing::Environment {
public:
  void TearDown() override { calverin::platform::drainSharedPool(std::chrono::minutes(2)); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new DrainPoolAtEnd);

}  // namespace
