#pragma once
// Where a test program finds the source tree, the shared corpora, the resources and its build
// folder. Test files name them through CALVERIN_SOURCE_DIR and its siblings, which call these
// functions: the absolute paths live in one small generated file per test program, so every
// other test file compiles the same in each clone and the compiler cache shares it.
#include <string>

const char* calverinTestSourceDir();
const char* calverinTestCorporaDir();
const char* calverinTestResourcesDir();
const char* calverinTestBuildDir();

inline std::string calverinTestSourcePath(const char* rest) { return std::string(calverinTestSourceDir()) + rest; }
inline std::string calverinTestBuildPath(const char* rest) { return std::string(calverinTestBuildDir()) + rest; }
