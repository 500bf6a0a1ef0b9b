#pragma once
// Measures the engine over a folder of images whose personal data was marked by hand: per
// category true and false positives, misses and samples, hence recall and precision.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

#include <calverin/detect/Models/DetectionResult.h>

namespace calverin::detect {

struct BenchmarkResult {
  PIICategory category;
  int64_t truePositives = 0;
  int64_t falsePositives = 0;
  int64_t falseNegatives = 0;
  int64_t sampleCount = 0;
  double recall() const noexcept;
  double precision() const noexcept;
};

class BenchmarkSuite {
public:
  // Reads one image file and returns the engine's findings for it, in order; throws when the
  // analysis fails. `openImage` says whether the file opens as an image at all.
  struct Engine {
    std::function<bool(const std::filesystem::path&)> openImage;
    std::function<std::vector<DetectionResult>(const std::filesystem::path&)> analyze;
  };

  explicit BenchmarkSuite(std::ostream& progress);

  // Throws on a missing, unreadable or undecodable ground-truth file (nothing written then).
  std::vector<BenchmarkResult> run(const Engine& engine, const std::filesystem::path& groundTruth,
                                   const std::filesystem::path& imageDirectory) const;

  // Intersection over union of at least one half.
  static bool matches(const Rect& finding, const Rect& annotation) noexcept;

private:
  std::ostream& progress_;
};

}  // namespace calverin::detect
