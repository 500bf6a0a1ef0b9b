#pragma once
// The detection engine: turns a page reading, or text lines that need no reading, into findings.
// The image entry points (reading a page with text recognition) join when the recognition
// backend does; everything after the reading lives here.
#include <atomic>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include <calverin/detect/Engine/LanguageModelStage.h>
#include <calverin/detect/Models/AnalysisOptions.h>
#include <calverin/detect/Models/Detector.h>
#include <calverin/detect/Models/EngineConfiguration.h>

namespace calverin::detect {

class MurkveilEngine {
public:
  explicit MurkveilEngine(EngineConfiguration configuration);
  // An engine whose tier-1 detectors are the given list (the tier-1 run adds the legal-reference
  // detector itself). Use defaultTier1Detectors(configuration) as the base list.
  MurkveilEngine(EngineConfiguration configuration, std::vector<DetectorPtr> tier1Detectors,
                 std::shared_ptr<const LanguageModelStage> languageModels = nullptr);

  // The engine's own tier-1 detectors for a configuration, in run order.
  static std::vector<DetectorPtr> defaultTier1Detectors(const EngineConfiguration& configuration);

  const EngineConfiguration& configuration() const noexcept { return configuration_; }
  const std::vector<DetectorPtr>& tier1Detectors() const noexcept { return tier1_; }
  int lastReadFailures() const noexcept { return lastReadFailures_.load(); }

  // Finds everything in text lines: line i of n is a block spanning y = i/n to (i+1)/n.
  std::vector<DetectionResult> analyzeText(const std::vector<std::string>& lines, const AnalysisOptions& options,
                                           std::stop_token stop = {}) const;

  // The page detection pass over one reading.
  std::vector<DetectionResult> detectInText(const OCRResult& ocr, const PageImage& image,
                                            const std::vector<DetectionResult>& pictureFindings,
                                            const AnalysisOptions& options, bool byValue,
                                            std::stop_token stop = {}) const;

  // Runs every detector at once over the reading (plus the legal-reference detector) and
  // concatenates their findings in list order. The first failure cancels the rest and is rethrown.
  static std::vector<DetectionResult> runTier1Detectors(const PageImage& image, const OCRResult& ocr,
                                                        const EngineConfiguration& configuration,
                                                        const std::vector<DetectorPtr>& detectors,
                                                        std::stop_token stop = {});

  // Identifier findings (phone, ID, long numbers, national identifiers) that stand inside a legal
  // reference, judged by where they stand on the page (by value: every occurrence must be inside).
  static std::vector<DetectionResult> suppressInsideLegalReferences(const std::vector<DetectionResult>& results,
                                                                    const OCRResult& ocr, bool byValue);
  // The reading that analyzeText builds from lines.
  static OCRResult textReading(const std::vector<std::string>& lines);

private:
  EngineConfiguration configuration_;
  std::vector<DetectorPtr> tier1_;
  std::shared_ptr<const LanguageModelStage> languageModels_;
  std::atomic<int> lastReadFailures_{0};
};

}  // namespace calverin::detect
