// Text detection on arbitrary bytes up to 100 KB: the bytes split into lines at line feeds and
// analysed with every tier enabled. Any outcome is fine except a crash, a sanitizer report or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "calverin/detect/Engine/MurkveilEngine.h"

// The source tree's resources folder (a generated file of the build holds the path).
const char* calverinTreeResources();

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The detectors' resources come from the source tree unless the caller names another folder.
  setenv("CALVERIN_RESOURCES", calverinTreeResources(), 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calverin::detect;
  if (size > 100 * 1024) return 0;
  static const MurkveilEngine engine(EngineConfiguration::aggressive());
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      lines.emplace_back();
    } else {
      lines.back().push_back(static_cast<char>(data[i]));
    }
  }
  auto results = engine.analyzeText(lines, AnalysisOptions::defaultOptions());
  (void)results;
  return 0;
}
