#pragma once
// The shared corpora lie beside the clone on CI and the developers' machines, and nowhere else: a
// test that reads them is skipped, saying where they were looked for, when they are absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

inline bool calverinTestCorporaPresent() {
  std::error_code error;
  return std::filesystem::is_directory(calverinTestCorporaDir(), error);
}

#define CALVERIN_SKIP_WITHOUT_CORPORA()                                        \
  if (!calverinTestCorporaPresent())                                           \
  GTEST_SKIP() << "the shared corpora are not at " << calverinTestCorporaDir() \
               << " (CALVERIN_TEST_CORPORA names them elsewhere)"
