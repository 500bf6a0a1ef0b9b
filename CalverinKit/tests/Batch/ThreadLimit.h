#pragma once
// Recognition starts one OpenMP thread per core, which on a busy machine makes it many times
// slower. OpenMP reads its limit only when it loads, so a test that recognises text runs itself
// again in a child process with the limit in place and reports the child's result.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace calverin::kit::testing {

inline bool rerunWithThreadLimit() {
  if (std::getenv("OMP_THREAD_LIMIT")) return false;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command =
      "OMP_THREAD_LIMIT=1 '" + self + "' --gtest_filter=" + info->test_suite_name() + "." + info->name() + " 2>&1";
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "the test could not run itself again";
    return true;
  }
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << text;
  return true;
}

}  // namespace calverin::kit::testing
